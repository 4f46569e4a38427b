#pragma once
// The engine: one terminal for one serial port. It owns the settings record, the connection
// state and the user's options, and reaches the window only through the two ports it is given:
// what the window shows (main_view.h) and what schedules it (scheduler.h). The window makes one
// and forwards its events (buttons, timers, the port's readiness); a test makes its own with a
// fake. Its operations are defined in the room that serves them (receive.cpp, transmit.cpp, ...);
// the rooms' pure parts keep their own headers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/connection_state.h"
#include "engine/decoding.h"
#include "engine/device_open.h"
#include "engine/line_control.h"
#include "engine/line_highlight.h"
#include "engine/main_view.h"
#include "engine/options_file.h"
#include "engine/pane_replay.h"
#include "engine/plot_feed.h"
#include "engine/received_tap.h"
#include "engine/run_overrides.h"
#include "engine/scheduler.h"
#include "engine/send_options.h"
#include "engine/send_run.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/text_log.h"
#include "engine/transfer_frames.h"
#include "engine/user_options.h"
#include "platform/rtl/ansi_string.h"

class Automation;

// The records, under the names the design gives them.
struct TerminalRecords {
  TSettings Settings{};
  TConnectionState ConnectionState{};
  TUserOptions UserOptions{};
  TSendOptions SendOptions{};
  TLineControl LineControl{};
  std::vector<std::string> SentHistory;       // oldest first (sent_history.h)
  std::vector<std::string> NetworkPortsUsed;  // newest first (network_ports.h)
  // What the command line sets for this run only; applied by ApplyOptionFlags and
  // LoadSendOptions.
  RunOverrides ForRun;
};

// What the rooms keep between two events.
struct TerminalRoomState {
  // The port woke the tick now running.
  bool wokenByPort_ = false;
  // The action line's tip as the engine set it last.
  std::string actionTip_;
  // What one read takes, kept between reads.
  std::string readBuffer_;
  // Who sees the received bytes, and who has taken them (received_tap.h).
  ReceivedTap tap_;
  // The send under way, and whether the last one failed.
  std::unique_ptr<SendRun> send_;
  bool lastSendFailed_ = false;
  // The macro that repeats, and the TickCount of its last send.
  std::optional<std::size_t> repeatingMacro_;
  std::uint32_t lastMacroSent_ = 0;
  // The text log's file and what of the pending packet it holds.
  TextLogFile textLog_;
  // The options as the file holds them, what the command line overrides for this run, and
  // whether a failed write was told already.
  TUserOptions storedOptions_{};
  std::vector<bool TUserOptions::*> overridden_;
  bool scrollbackOverridden_ = false;
  bool textLogOverridden_ = false;
  bool toldNotSaved_ = false;
  TSendOptions storedSendOptions_{};
  bool lineEndOverridden_ = false;
  // The walk through the sent lines: the index the edit line shows, and the text typed before.
  std::size_t historyShown_ = 0;
  bool historyWalking_ = false;
  std::string typedBeforeWalk_;
  // The script that drives the device and the rules on received lines (automation.h), made at
  // their first use. Shared for its deleter, which the making captures: the terminal ends it
  // without knowing the layer built on it.
  std::shared_ptr<Automation> automation_;
  // The rules' highlights over the received pane's text: the panes' own, kept apart from the
  // automation that sets their rules, so that showing text never calls into the rules' actions.
  LineHighlighter highlighter_;
  // The decoder chosen and what it holds (decoding.h).
  FrameDecoding decoding_;
  // What each pane holds, as it came, for a redraw in another view (pane_replay.h).
  PaneReplay receivedReplay_;
  PaneReplay sentReplay_;
};

class FileTransfer;

class Terminal : public TerminalRecords, private TerminalRoomState {
 public:
  // `view`, `scheduler` and `options` must outlive the terminal.
  Terminal(MainView& view, EngineScheduler& scheduler, OptionsFile& options);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Everything back to its state at process start (the stream and the text log closed, no
  // options read, no overrides), the view and the options file kept.
  void Reset();

  MainView& View() const { return *view_; }
  EngineScheduler& Schedule() const { return *scheduler_; }
  OptionsFile& UserOptionsFile() const { return *options_; }
  // The plot's reader of the received numbers and its samples (plot_feed.h).
  PlotFeed& Plot() { return plot_; }

  // --- Starting and stopping (connection.cpp) ---
  // Start: Running on, the commands updated, the port opened (OpenDevice) and the capture file
  // prepared, "Started : ..." reported and then "open error ", "settings error " or
  // "disk error " when the open, the settings line or the capture preparation failed; both panes
  // cleared, the poll timer on, the edit line focused. A local port is started when this returns;
  // a port on another machine says "connecting to" it and is started from the event loop once
  // its server answered (Opening meanwhile).
  void StartConnection();
  // Stop: an open under way given up and a send under way cancelled first, then the poll timer
  // off, the port no longer waited on (neither for bytes nor for its return), Running off, the
  // commands updated, the pending packet flushed to the pane and the capture file, the port
  // closed, "Stopped" reported; when that last capture failed, "disk error " and its code follow
  // on the action line, else the cancelled send's "send error 995, N of M bytes sent".
  void StopConnection();
  // Closes PortStream when it is open; PortOpen off.
  void ClosePort();
  // A port on another machine is being opened (for Start or a reconnect attempt): its outcome
  // comes from the event loop.
  bool Opening() const { return opening_.Busy(); }

  // --- Opening the device (port_opening.cpp; the opening itself in device_open.h) ---
  // Opens the port PortName names with SettingsLine (OpenDeviceNamed), on a thread for a port
  // on another machine; `then` runs on the window's thread once ConnectionState holds the
  // outcome. SettingsError takes the code of a settings line that the parser or the device
  // refused (87), the device running on then with whatever it took, or of the time-outs the
  // device did not take, the stream then not opened (LastError the same); LastError the stream
  // open's result when the configuration open succeeded; PortStream the stream. `then` gets 0,
  // or the code of the configuration open that failed. An open under way is given up.
  void OpenDevice(std::function<void(std::int32_t opened)> then);
  // What the port name stands for now (a device path); only the device a connection started on
  // is opened again after it went away.
  std::string DeviceOfPortName() const;

  // --- What the window tells (status_reports.cpp; the kinds in status.h) ---
  // Writes a report to the caption, the state line, the action line and the file hint, from
  // Settings and ConnectionState (LastError, OpenError, SettingsError, TotalReceived, SendDone,
  // SendTotal, LineError, BreakHeldMs). A kind above skBreakSent changes nothing.
  void ReportStatus(std::uint32_t kind);
  // Enables Start and Settings while stopped, Stop and Send a line while running. Becoming
  // running also drops any pending packet.
  void UpdateCommandStates();

  // --- Receiving (receive.cpp) ---
  // One tick of the poll timer: reads what the port holds, a block per read, while bytes keep
  // coming, cuts packets by silence (a read that finds nothing) and by age, hands the bytes on
  // (HandOn), then steps the send under way. Counts TotalReceived; a failed read is reported as
  // "recv error " and the code, except "not open"; when the device went away, the connection
  // waits for it to come back (WaitForPort). A tick never runs the window's messages: one that
  // read kMostBytesPerTick, or has a send going on, asks for the next tick at the loop's next
  // turn, as does one that waited in kMostWaitingReadsPerTick reads (a device trickling a byte
  // into every wait). A tick that ends with the port empty and no packet pending leaves the timer
  // off and waits on the port instead: nothing else can happen until a byte arrives. While a packet
  // is pending, or after a failed read, the timer ticks on.
  void PollTick();
  // The idle port has a byte to read, or hung up: a tick at once, and the timer on again.
  void PortReadable();
  // With capture on, appends the pending packet (what a long one still holds) to the capture
  // file, then shows it in the received pane (the file first: painting the pane must not hold
  // up the capture); no packet is pending afterwards.
  void FlushPacket();

  // --- The capture file (capture.cpp) ---
  // Sets LogPath to the whole path from the settings, never cut, and LastError to 0; with
  // capture on, makes the output folder when it is missing and then deletes the old capture
  // file. LastError takes a failed folder creation, or a path the platform cannot take (3, 123,
  // 206), and then nothing is deleted; a missing or undeletable old file is no error. Nothing is
  // reported here: the caller tells a disk error.
  void PrepareCaptureFile();
  // Appends `data` to the file at LogPath, creating it when missing. LastError takes the
  // outcome: 0, or the code of the step that failed (an existing file that cannot be opened
  // gives the open's own code). A failure is reported at once as "disk error " and the code.
  void AppendToLog(const rtl::AnsiString& data);

  // --- The text log (text_logging.cpp; what it holds is told in text_log.h) ---
  // Logs bytes of the pending packet (ConnectionState's stamp): the whole packet, or a piece of
  // a long one that is let go of as it grows, then the rest with `packetEnds`. A line a piece
  // leaves open is held until the next piece ends it or the packet ends.
  void LogReceivedBytes(const rtl::AnsiString& bytes, bool packetEnds);
  // Logs a line just sent, as typed.
  void LogSentLine(const rtl::AnsiString& line);
  // Closes the file; the next line opens UserOptions.TextLog again.
  void CloseTextLog();

  // --- The panes' policy (panes.cpp; the rules are told in panes.h) ---
  // Adds `text` to `pane` under the trimming and counting rules (driven by the received-byte
  // counters of ConnectionState, for both panes), then repaints the pane. Turning to count lines
  // sets CountMode and LastCountShown. `stamp` leads the text's first line when it is shown.
  void AppendToPane(const rtl::AnsiString& text, Pane pane, std::string_view stamp = {});
  // With every packet shown: adds a piece of a long packet that is still coming to the received
  // pane, as AppendToPane would add the whole packet. The first piece starts a line after
  // `stamp`; the next ones (`continuing`) continue the packet's last line.
  void AppendPacketPiece(const rtl::AnsiString& piece, bool continuing, std::string_view stamp);
  // Whether a pane would show a packet's text if it came now: every packet is shown, or fewer
  // than 4000 bytes came since Start (counted modulo 2^32).
  bool PanesShowPacketText() const;
  // Draws both panes again from what they were given, in the view of the options now (after the
  // hex view or the device's colours was turned on or off).
  void RedrawPanes();
  // The time stamp of the pending packet, or an empty text while time stamps are off.
  std::string PacketStamp() const;
  // The time stamp of a line sent now, or an empty text while time stamps are off.
  std::string SentStamp() const;

  // --- Sending (transmit.cpp) ---
  // Writes the edit line, whole, followed by its line ending (the send options: the settings'
  // terminal character by default), or the bytes of the file it names, to the port; with
  // escapes or hex input on, the line is read so first, and a line that cannot be read sends
  // nothing, keeps the edit line and tells where on the action line ("escape error at 3: ...").
  // Reports "Line sent" and echoes the typed text in the sent pane, or reports "send error " and
  // the code. The first write happens at once, so a short line is out when this returns; the
  // rest goes out one write per tick (each bounded by the port's write time-out), a file in
  // pieces read as it goes, and a send of more than half a second shows its progress, or that
  // the device is holding it up. The line goes into the history and leaves the edit line as the
  // send starts; a send that fails or is cancelled gives it back unless another line was typed
  // meanwhile. While a send runs, another is refused ("a file is being sent", shown for at
  // least 2 s of TickCount before the progress again), and the edit line keeps its text. A file
  // that cannot be read raises EInOutError; when that happens before anything was written,
  // nothing changes. Cancelling the file chooser changes nothing.
  void SendLine();
  // Sends `bytes` as one send (a macro): "Line sent" and `echo` in the sent pane, as a typed
  // line is echoed, or "send error " and the code. The edit line and the sent lines stay as they
  // are. False, with nothing sent, while another send runs; false too when it failed already.
  bool SendMacroBytes(const std::string& bytes, const std::string& echo);
  // Cancels the send under way (Esc, the menu, or Stop first): the rest is dropped with what the
  // device still holds, the connection goes on, and the action line tells
  // "send error 995, N of M bytes sent" (operation aborted). Nothing happens when no send runs.
  void CancelSend();

  // --- The tap on the received bytes (HandOn in receive.cpp; received_tap.h) ---
  // `watcher` sees every block read from now on, until it stops watching.
  void WatchReceived(ReceivedBytesWatcher& watcher) { tap_.Watch(watcher); }
  void StopWatchingReceived(ReceivedBytesWatcher& watcher) { tap_.StopWatching(watcher); }
  // `taker` has the received bytes from now on, instead of the packets, the panes and the text
  // log (the capture file still gets them), until it gives them back. False while another one
  // holds them.
  bool TakeReceived(ReceivedBytesWatcher& taker) { return tap_.Take(taker); }
  void GiveBackReceived(ReceivedBytesWatcher& taker) { tap_.GiveBack(taker); }

  // --- File transfers (transfer.cpp; file_transfer.h) ---
  // Sends the files at `paths` (XMODEM: the first) or receives into `folder` by `protocol`.
  // False, with nothing started, while stopped, while a send or a transfer runs, or when a file
  // cannot be read (told on the action line).
  bool StartFileSend(TransferProtocol protocol, const std::vector<std::string>& paths);
  bool StartFileReceive(TransferProtocol protocol, const std::string& folder);
  // Ends the transfer with the protocol's cancel sequence, and tells so.
  void CancelTransfer();
  bool TransferRunning() const { return transfer_ != nullptr; }
  // "Receive files...": by the chosen protocol (YMODEM when files go as they are) into the
  // receive folder (the working folder when none is chosen).
  bool ReceiveFiles();
  // The edit line's "Send files" choice, kept in the options file.
  void SetSendFilesAs(FileSending sending);

  // --- Following the device (reconnect.cpp; the timing is told in reconnect.h) ---
  // After the receive loop told that the device went away: with reconnection on and while
  // running, releases the gone device, stops the poll timer, starts the reconnect timer and
  // tells on the action line that the connection waits for the port. Otherwise, and while
  // already waiting, does nothing.
  void WaitForPort();
  // One tick of the reconnect timer: once kReconnectSpacingMs of TickCount have passed since the
  // last attempt, and while the port name still stands for the device the connection started
  // on, configures and opens the port again as Start does, without touching the capture file or
  // the counters. On success the poll timer runs again and the action line says so; a failed
  // attempt leaves everything waiting. Waiting ends here too when it has no more reason
  // (stopped, or reconnection turned off).
  void ReconnectTick();
  // After a Start whose open failed because the port is absent (PortAbsent): with reconnection
  // on, waits for the port as for one that went away (the reconnect timer, "open error N;
  // waiting for" the port). Its first successful open also prepares the capture file, as Start
  // would have. Otherwise does nothing.
  void WaitForAbsentPort();
  // Ends the waiting at once: the reconnect timer off (Stop).
  void EndWaitingForPort();

  // --- Break and modem lines (line_actions.cpp; the timing is told in line_control.h) ---
  // Holds the line in break for `ms` (LineTick ends it and tells "break sent, N ms"). False,
  // with "break error ", the code and its words on the action line, when the port refused (50 on
  // a pseudo-terminal, which has no break); also while not running or a break runs.
  bool SendBreak(std::uint32_t ms = kBreakMs);
  // Ends the break under way now, told as LineTick tells it; false when none runs or the port
  // refused (told).
  bool EndBreak();
  // Sets DTR or RTS; false with "DTR error " / "RTS error " and the code when the port refused
  // (50 on a port without modem lines, 87 for RTS under RTS/CTS flow).
  bool SetDtr(bool on);
  bool SetRts(bool on);
  // Drops DTR for kDtrPulseMs, then raises it again (LineTick): the reset of many boards.
  bool PulseDtr();
  // Follows the port: a newly opened stream is asked for its lines and output state; a break or
  // pulse whose time has passed ends; the input lines are read again. True when what the window
  // shows of the lines changed.
  bool LineTick();
  // Whether LineTick has work: a break or a pulse runs, or the port has input lines to watch.
  bool LineTickNeeded() const;
  // Ends a break or pulse at once (the port is about to close) and forgets the port.
  void EndLineActions();
  // What the window shows: "CTS● DSR○ DCD○ RI○" (on, off), "no modem lines", or "" (no port).
  std::string InputLinesText() const;
  // The same in words, for a tip: "Input lines: CTS on, DSR off, DCD off, RI off".
  std::string InputLinesWords() const;

  // --- Macros (macros.cpp; what they do is told in macros.h) ---
  // Presses macro `index` (from 0): a repeating macro pressed again stops; any other is sent
  // now, and one with a repeat interval starts repeating (the macro that repeated before stops).
  // A macro whose text cannot be read sends nothing and tells where, as a typed line does; while
  // a file is being sent the press is refused and told. Nothing happens for an index without a
  // macro or while no connection runs.
  void PressMacro(std::size_t index);
  // Sends the repeating macro again once its interval has passed since its last send. The
  // repeat ends when the connection stopped, is waiting for its port, or a send failed.
  void MacroTick();
  // Ends the repeat (Stop, the port gone, the macros changed).
  void StopMacros();
  // The macro that repeats now.
  std::optional<std::size_t> RepeatingMacro() const { return repeatingMacro_; }

  // --- The user's options (option_choices.cpp; the switches in user_options.h) ---
  // Reads UserOptions, the sent lines' history and the network ports used from the options
  // file; a missing file or key keeps the default.
  void LoadUserOptions();
  // Writes UserOptions to the options file. False when the file could not be written. An option
  // that a flag turned on for this run is written as the file had it.
  bool SaveUserOptions();
  // Applies the options ForRun turns on, its scrollback and its text log.
  void ApplyOptionFlags();
  // Sets an option as the user chose it in a menu, and stores it; told when it cannot be stored.
  void SetOption(bool TUserOptions::*option, bool value);
  // Sets the panes' font size (clamped to kSmallestFont..kLargestFont, or 0 for the designed
  // font) or the text log's file (empty: none) as the user chose it, and stores it; told when
  // it cannot be stored.
  void SetFontSize(int pixels);
  void SetTextLog(const std::string& file);
  // Tells the user, once per run, that the options file could not be written when `written` is
  // false: the options then last only until the program ends.
  void TellIfOptionsNotSaved(bool written);

  // --- The send options (send_choices.cpp; the record in send_options.h) ---
  // Reads SendOptions from the options file (a missing or unreadable key keeps its default; a
  // line ending word it does not know too), then applies ForRun's line end.
  void LoadSendOptions();
  // Writes SendOptions to the options file; a line end --line-end set for this run is written as
  // the file had it. False when the file could not be written.
  bool SaveSendOptions();
  // The user's choice in a menu or the macro editor: set, no longer a flag's, and stored.
  bool SetLineEnding(LineEnd end);
  bool SetMacros(std::vector<TMacro> macros);
  // How a typed line is read now (the switches Escapes and HexInput of UserOptions).
  TypedForm TypedFormNow() const;

  // --- Decoded frames (decoded_display.cpp; what is shown is told in decoding.h) ---
  // The user's choice in a menu: from now on the received bytes are decoded so (what the
  // decoder before held is shown first), and the choice is stored; told when it cannot be.
  void SetDecoding(Decoding decoding, std::uint8_t frameEnd);
  Decoding DecodingNow() const;
  std::uint8_t FrameEndNow() const;
  // Shows what the decoder still holds, as it stands (Stop); the next bytes start afresh.
  void FinishDecoding();

  // --- The sent lines' history (sent_history.cpp) ---
  // Reads the history from the options file, keeping its newest kHistoryLength lines.
  void LoadSentHistory();
  // Adds a sent line (not an empty one, nor the newest again), keeps the newest kHistoryLength
  // and stores the history. False when the options file could not be written.
  bool RememberSentLine(const std::string& line);
  // Up: the edit line shows the line sent before the one it shows (the newest first); the text
  // typed before the walk began is kept. At the oldest line nothing changes.
  void ShowOlderSentLine();
  // Down: the line sent after the one shown; past the newest, the text typed before the walk.
  void ShowNewerSentLine();
  // The next walk starts again at the newest line (after a line was sent).
  void RestartHistoryWalk();

  // --- The ports on other machines used before (network_ports.cpp) ---
  // Reads the ports from the options file, keeping the newest kNetworkPortsKept.
  void LoadNetworkPorts();
  // Puts the name of a port on another machine first (once), keeps the newest kNetworkPortsKept
  // and stores them. Any other name changes nothing (true). False when the options file could
  // not be written.
  bool RememberNetworkPort(const std::string& name);

  // --- Scripts and rules (automation.cpp; script_host.h, rules.h) ---
  Automation& Automate();
  // Writes a note (a script's log line, a rule's mark) to the text log, when one is kept.
  void LogNote(std::string_view text);

 private:
  // receive.cpp
  struct Passes;
  Passes ReadPasses();
  void HandOn(std::string_view bytes, std::uint32_t tick);
  void StartPacket(std::uint32_t tick);
  void AddToPacket(std::string_view bytes, std::uint32_t tick);
  void LetGoOfLongPacketPiece();
  void WatchIdlePort();
  // transmit.cpp
  bool StartSend(std::unique_ptr<SendRun> run);
  void SendStep();
  void EndSend(rtl::IoResult result);
  void GiveBackTypedLine(const SendRun& run);
  bool OutputQueueShrank();
  void ReportSendProgress(bool taken);
  // connection.cpp
  void FinishStart(std::int32_t opened);
  // reconnect.cpp
  void FinishReconnect(std::int32_t opened);
  // transfer.cpp: one step; true when it wrote or has more to write at once.
  bool StartTransfer(std::unique_ptr<FileTransfer> transfer);
  bool TransferStep();
  void SendFilesBy(TransferProtocol protocol, const std::string& typed);
  // status_reports.cpp
  std::string CodeHint(std::uint32_t kind) const;
  // line_actions.cpp
  void* PortNow() const;
  bool Told(bool done, const char* action);
  bool ReadInputs(void* port);
  void FollowPort(void* port);
  void* ActionPort();
  // macros.cpp
  bool MacroConnected() const;
  bool SendMacro(std::size_t index);
  // panes.cpp
  void AppendShown(PaneLines& lines, const rtl::AnsiString& text, std::string_view stamp, Pane pane,
                   int maxLines, bool continuing);
  void AppendPacketText(PaneLines& lines, const rtl::AnsiString& text, std::string_view stamp,
                        Pane pane, int maxLines, bool continuing);
  void KeepScrollback(PaneLines& lines, Pane pane) const;
  int ScrollbackLines() const;
  // Before and after giving a pane something: its lines now (what it let go is let go of in its
  // replay too), then what it was given kept for a redraw.
  int LinesBeforeGiving(PaneLines& lines, Pane pane);
  void KeepGiven(PaneLines& lines, Pane pane, PaneReplay::Kind kind, std::string_view bytes,
                 std::string_view stamp, int linesBefore);
  PaneReplay& ReplayOf(Pane pane) { return pane == Pane::Sent ? sentReplay_ : receivedReplay_; }
  // text_logging.cpp
  void AppendToTextLog(const std::string& stamp, std::string_view direction,
                       std::string_view shown);
  // Whole log lines, each already "stamp direction text".
  void WriteToTextLog(std::string_view text);
  std::string LoggedText(const rtl::AnsiString& bytes, bool fromDevice);
  // option_choices.cpp
  bool OverriddenForRun(bool TUserOptions::*option) const;
  long long StoredNumber(const char* key, long long least, long long most,
                         long long fallback) const;
  // send_choices.cpp
  std::vector<TMacro> ReadMacros() const;
  // decoded_display.cpp. The Show calls return false, with nothing done, when no decoder is chosen.
  void LoadDecoding();
  bool ShowDecoded(const rtl::AnsiString& bytes, bool packetEnds);
  bool ShowDecodedSent(const rtl::AnsiString& bytes);
  // Shows decoding_.frames, and forgets them.
  void ShowFrames(Pane pane, std::string_view sentStamp = {});
  // sent_history.cpp
  void KeepNewestSentLines();
  void ShowSentLine(std::size_t index);
  std::size_t SentLineShown() const;

  std::unique_ptr<FileTransfer> transfer_;
  MainView* view_;
  EngineScheduler* scheduler_;
  OptionsFile* options_;
  // The open under way (Start's or a reconnect attempt's).
  DeviceOpening opening_{*scheduler_};
  PlotFeed plot_{tap_, *options_, *view_};
};
