#pragma once
// The subset of the Win32 file, serial and tick API that vovaredu's engine calls, implemented on
// POSIX. Names, records and codes follow the documented Win32 meanings so that the engine reads
// as it would against the real API. Every call sets the calling thread's last error on failure
// and leaves it unchanged on success, unless said otherwise.

#include <cstdint>
#include <string>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using BOOL = int;
using HANDLE = void*;
using LPCSTR = const char*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct LARGE_INTEGER {
  std::int64_t QuadPart;
};

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// Access rights, share modes, dispositions, attributes.
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MAXDWORD = 0xFFFFFFFFu;

// Error codes this layer gives.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_IO_PENDING = 997;  // a state the device has not told yet
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_SEM_TIMEOUT = 121;
constexpr DWORD ERROR_BUSY = 170;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;
constexpr DWORD ERROR_IO_DEVICE = 1117;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;
// And for ports on other machines (rfc2217:// and tcp:// names).
constexpr DWORD ERROR_NETNAME_DELETED = 64;  // the connection was lost
constexpr DWORD ERROR_CONNECTION_REFUSED = 1225;
constexpr DWORD ERROR_NETWORK_UNREACHABLE = 1231;
constexpr DWORD ERROR_HOST_UNREACHABLE = 1232;
constexpr DWORD ERROR_TIMEOUT = 1460;
constexpr DWORD WSAENOBUFS = 10055;  // the server sent more than the client holds for it
constexpr DWORD WSAHOST_NOT_FOUND = 11001;

// ---- Last error --------------------------------------------------------------------------

// The calling thread's last error code.
DWORD GetLastError();
void SetLastError(DWORD code);

// ---- Files and devices -------------------------------------------------------------------

// Opens a file or a serial device. Names: "\" and "/" both separate folders; "COMn" and
// "\\.\COMn" (any case) name the serial device n when no file of that name exists in the working
// directory (see posix_seams.h). A tty is exclusive: any second open through this layer fails
// with 5 until the first handle is closed, and a plain open() by another unprivileged program
// fails too (only root gets through). A tty is raw from this call on, as a COM port has no line
// discipline: no echo, no canonical input, no translation, no signal characters, and software
// flow control only where SetCommState turned it on; its rate, data bits, parity, stop bits and
// RTS/CTS flow stay as found. What a tty that was not raw took in before the call is dropped (its
// own processing may have changed it); a raw tty keeps what it holds. Ordinary files honour the
// share modes among openers through this layer (a conflict gives 32). A file without any write
// permission bit counts as read-only: opening it with GENERIC_WRITE, or CREATE_ALWAYS on it, gives
// 5, as does a directory. Returns the handle, or INVALID_HANDLE_VALUE with the last error set (2
// missing file, 3 missing folder or empty name, 4 too many open files, 5 access denied, 32 sharing
// violation, 206 a name longer than a folder entry can hold).
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);

// Reads up to `toRead` bytes. On a file: what is there up to end of file (0 at the end).
// On a serial device: governed by the device's COMMTIMEOUTS; a time-out is success with fewer
// bytes (0 included). A device that hung up or vanished fails with 1167 on this and every later
// call. Returns TRUE and sets *read; on failure returns FALSE with *read at what was read before
// the error (0 on a serial device, whose earlier bytes are handed out by the call before).
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped);

// Writes `toWrite` bytes, retrying partial writes and interruptions until all are taken, an
// error occurs or the device's write time-out runs out. On a serial device the time-out is
// WriteTotalTimeoutMultiplier * toWrite + WriteTotalTimeoutConstant ms (both 0: none, the call
// waits until the device has taken every byte); when it runs out the call succeeds with the
// bytes the device took so far, 0 included, and the rest is not written. Returns TRUE and sets
// *written (fewer than asked only after a write time-out); on failure FALSE, *written holds what
// was written before the error (112 disk full, 1167 device gone).
BOOL WriteFile(HANDLE file, const void* data, DWORD toWrite, DWORD* written, void* overlapped);

// Closes the handle and releases its lock (and a tty's exclusive mark). Bytes a serial handle had
// read ahead are dropped. Returns FALSE with 6 for a handle that is not open.
BOOL CloseHandle(HANDLE object);

// Writes what the file's buffers hold through to the disk. FALSE with 6 for a bad handle.
BOOL FlushFileBuffers(HANDLE file);

// Size of an open file. FALSE with 6 for a bad handle; *size unchanged on failure.
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);

// Moves the file position. FALSE with 87 for a negative result; *newPosition (if given) is set
// only on success.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition,
                      DWORD moveMethod);

// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_READONLY for a file without write
// permission bits, otherwise FILE_ATTRIBUTE_NORMAL. INVALID_FILE_ATTRIBUTES (with 2 or 3) when
// nothing is there.
DWORD GetFileAttributesA(LPCSTR fileName);

// Creates one directory level. FALSE with 183 when something of that name exists, 3 when the
// parent folder is missing (or is a file), 5 when refused.
BOOL CreateDirectoryA(LPCSTR pathName, void* securityAttributes);

// Deletes a file (a symbolic link itself, not its target). FALSE with 2 when missing; 5 for a
// folder, a device node, FIFO or socket, a read-only file or a refusal; nothing is deleted then.
BOOL DeleteFileA(LPCSTR fileName);

// Makes `pathName` the process's working folder. FALSE with 2 when it is missing (3 when its
// parent is missing too, or when it is a file), 5 when refused; the working folder is then
// unchanged.
BOOL SetCurrentDirectoryA(LPCSTR pathName);

// Renames `existing` to `replacement` in one step; with MOVEFILE_REPLACE_EXISTING an existing
// file of that name is replaced. FALSE with 5 when the target is a folder; the target is then
// unchanged.
BOOL MoveFileExA(LPCSTR existing, LPCSTR replacement, DWORD flags);

// ---- Beyond the Win32 subset: what a careful save needs on POSIX -------------------------

// The name `fileName` finally stands for: while the name is a symbolic link, the link's target
// (a relative target is taken from the link's own folder). A name that is no link, or names
// nothing (its folder missing included), stands for itself, as given; a link whose target is
// missing stands for that missing target. "\" and "/" both separate folders; a name reached
// through a link uses "/". Returns TRUE and sets *finalName; FALSE with 1921 after 40 links in a
// row (a loop), or the code of the failed look-up (3 a file where a folder should be, 5 refused,
// 206 a name too long); *finalName is unchanged on failure.
BOOL ResolveSymbolicLinksA(LPCSTR fileName, std::string* finalName);

// Creates a new file named `prefix` followed by 16 random letters, digits, "-" or "_" drawn from
// the system's random source, so nobody can foresee the name. An existing file is never opened:
// a name that is taken is drawn again. The file is opened for reading and writing, sharing as
// `shareMode` says. Its permission bits are those of the file `permissionsOf` (followed through
// links) when that is not null, else those CREATE_ALWAYS gives a new file (0666 less the
// umask); a file that takes another's bits is never open to others before it has them.
// Returns the handle and sets *fileName to `prefix` + the drawn part; INVALID_HANDLE_VALUE with
// the last error on failure (2 or 3 `permissionsOf` missing, 3 the folder is missing, 5 the
// folder takes no new file, 112 disk full, 206 a name too long), *fileName unchanged and no
// file left behind.
HANDLE CreateUniqueFileA(LPCSTR prefix, DWORD shareMode, LPCSTR permissionsOf,
                         std::string* fileName);

// ---- Ticks -------------------------------------------------------------------------------

// Milliseconds of the monotonic clock, modulo 2^32, in steps of 1 ms (the real counter steps by
// 10 to 16 ms), at most a few ms behind while it is read very often. Read for every byte, it
// costs a memory read. Never fails.
DWORD GetTickCount();

// A moment of the calendar, to the millisecond.
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;      // 1 to 12
  WORD wDayOfWeek;  // 0 (Sunday) to 6
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// Fills `time` with the wall-clock time now, in the local time zone. Never fails; the last
// error is unchanged.
void GetLocalTime(SYSTEMTIME* time);

// ---- Serial devices ----------------------------------------------------------------------

constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;
constexpr DWORD DTR_CONTROL_DISABLE = 0;
constexpr DWORD DTR_CONTROL_ENABLE = 1;
constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_DISABLE = 0;
constexpr DWORD RTS_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_TOGGLE = 3;

// Device-control block: the line settings of a serial device.
struct DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  DWORD fDummy2 : 17;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;
  BYTE Parity;
  BYTE StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
};
static_assert(sizeof(DCB) == 28, "DCB keeps its documented size");

// Read and write time-outs of a serial device, in milliseconds (see ReadFile).
struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
};

// Fills *dcb from the device's line settings (DCBlength is left as the caller set it). A freshly
// opened port reports fOutX and fInX false, whatever the tty layer had before.
// FALSE with 6 for a bad handle, 1 when the handle is not a serial device; *dcb unchanged then.
BOOL GetCommState(HANDLE file, DCB* dcb);

// Applies *dcb to the device, which stays raw: any baud rate, parity none/odd/even/mark/space,
// 5 to 8 data bits, 1, 1.5 (5 data bits only) or 2 stop bits (6 to 8 data bits only), RTS/CTS
// and XON/XOFF flow with the DCB's characters, the DTR and RTS lines. What Linux has no means
// for is left out without failing: DSR output flow and DSR sensitivity are ignored, DTR
// handshake and RTS toggle leave their line as it is; CTS output flow or RTS handshake alone
// gives RTS/CTS both ways. A DCB no tty can take (baud 0, a data-bit count other than 5 to 8, an
// unknown parity or stop-bit value, 1.5 stop bits with 6 to 8 data bits, 2 with 5, XON equal to
// XOFF with XON/XOFF flow) fails with 87 and changes nothing. When the driver takes only part
// (a rate it refuses, a parity or data-bit count it cannot do: read back after the change), the
// call fails with 87 and the device keeps what the driver took.
// FALSE with 6 for a bad handle, 1 for a handle that is not a serial device, 1167 once a read or
// write found the device gone; another failure of the device gives its own code.
BOOL SetCommState(HANDLE file, const DCB* dcb);

// Parses a mode string into *dcb: the device part up to a ":" is skipped; then either the form
// "baud=b parity=p data=d stop=s to= xon= odsr= octs= dtr= rts= idsr=" (keys and values in any
// case) or the form "b,p,d,s[,x|,p]". Only the fields the string names are written (the new form
// also sets StopBits: one, or two at 110 baud, when "stop=" is absent).
// FALSE with 87 and *dcb untouched when the string is not understood; TRUE leaves the last
// error unchanged.
BOOL BuildCommDCBA(LPCSTR definition, DCB* dcb);

// The device's time-outs. They belong to the device, not the handle: time-outs set through one
// handle govern every handle opened on that device afterwards.
// FALSE with 6 for a bad handle, 1 for a handle that is not a serial device.
BOOL GetCommTimeouts(HANDLE file, COMMTIMEOUTS* timeouts);
// FALSE with 87 when all three read values are MAXDWORD; 6 and 1 as GetCommTimeouts.
BOOL SetCommTimeouts(HANDLE file, const COMMTIMEOUTS* timeouts);

// ---- Queues of a serial device ------------------------------------------------------------

// What ClearCommError tells about a device. The hold flags stay 0: the tty layer does not say
// why output waits.
struct COMSTAT {
  DWORD fCtsHold : 1;
  DWORD fDsrHold : 1;
  DWORD fRlsdHold : 1;
  DWORD fXoffHold : 1;
  DWORD fXoffSent : 1;
  DWORD fEof : 1;
  DWORD fTxim : 1;
  DWORD fReserved : 25;
  DWORD cbInQue;   // bytes received and not yet read
  DWORD cbOutQue;  // bytes written and not yet sent on the line
};

// Sets *errors (when given) to the line errors since the last call, always 0 here (the tty layer
// keeps none), and fills *stat (when given): cbInQue counts the bytes received and not yet read,
// those a handle has read ahead included; cbOutQue the bytes written and not yet sent on the line
// (0 where the driver does not tell, as on a pseudo-terminal).
// FALSE with 6 for a bad handle, 1 for a handle that is not a serial device, 1167 when the
// device hung up or vanished; *errors and *stat are unchanged then.
BOOL ClearCommError(HANDLE file, DWORD* errors, COMSTAT* stat);

constexpr DWORD PURGE_TXABORT = 0x1;
constexpr DWORD PURGE_RXABORT = 0x2;
constexpr DWORD PURGE_TXCLEAR = 0x4;
constexpr DWORD PURGE_RXCLEAR = 0x8;

// Discards what the device holds: PURGE_TXCLEAR the bytes written and not yet sent on the line,
// exactly those ClearCommError counts in cbOutQue (a device held by flow control keeps them no
// longer, and closing does not wait for them; a pseudo-terminal has none, what was written to it
// being in its peer's input already),
// PURGE_RXCLEAR the bytes received and not yet read, a handle's read-ahead included. The abort
// flags are accepted and have nothing to end: every read and write here is synchronous.
// FALSE with 87 when no flag or an unknown one is given, 6 for a bad handle, 1 for a handle that
// is not a serial device, 1167 when the device is gone; nothing is discarded then.
BOOL PurgeComm(HANDLE file, DWORD flags);

// ---- Break and modem lines of a serial device ---------------------------------------------
// Every kind of serial handle serves these calls (a tty here; a port on another machine where
// its protocol carries them); a handle of another kind fails with 1.

// What EscapeCommFunction does.
constexpr DWORD SETRTS = 3;    // raise RTS
constexpr DWORD CLRRTS = 4;    // drop RTS
constexpr DWORD SETDTR = 5;    // raise DTR
constexpr DWORD CLRDTR = 6;    // drop DTR
constexpr DWORD SETBREAK = 8;  // hold the line in the break state (as SetCommBreak)
constexpr DWORD CLRBREAK = 9;  // end the break state (as ClearCommBreak)

// The input lines GetCommModemStatus reports.
constexpr DWORD MS_CTS_ON = 0x10;   // clear to send
constexpr DWORD MS_DSR_ON = 0x20;   // data set ready
constexpr DWORD MS_RING_ON = 0x40;  // ring indicator
constexpr DWORD MS_RLSD_ON = 0x80;  // receive-line signal detect (DCD)

// Holds the line in the break state (no character goes out) until ClearCommBreak.
// TRUE; FALSE with 50 for a pseudo-terminal (its driver would take the call and send no break),
// 6 for a handle that is not open, 1 for one that is not a serial device, 1167 when the device
// is gone, or the device's own code; the line is unchanged then.
BOOL SetCommBreak(HANDLE file);
// Ends the break state; TRUE also when the line was not in it. Failures as SetCommBreak.
BOOL ClearCommBreak(HANDLE file);

// Does `function` on the device: SETDTR, CLRDTR, SETRTS, CLRRTS, SETBREAK or CLRBREAK.
// TRUE; FALSE with 87 for any other function and for SETRTS or CLRRTS while RTS/CTS flow gives
// RTS to the driver; 50 for a device without modem lines (a pseudo-terminal, for all five);
// 6, 1 and 1167 as SetCommBreak. Nothing changes on failure.
BOOL EscapeCommFunction(HANDLE file, DWORD function);

// Sets *modemStat to the input lines that are on now, as MS_CTS_ON | MS_DSR_ON | MS_RING_ON |
// MS_RLSD_ON bits (0: all off).
// TRUE; FALSE with 50 for a device without modem lines (a pseudo-terminal), never a made-up
// state; 997 for a port on another machine whose server has not told its lines yet (ask again
// later); 87 for a null modemStat; 6, 1 and 1167 as SetCommBreak. *modemStat is unchanged on
// failure.
BOOL GetCommModemStatus(HANDLE file, DWORD* modemStat);
