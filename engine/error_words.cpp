/*
 * Turns an error code into its number followed by a plain phrase. The phrase comes from one fixed
 * table in which a code may have a second wording for the capture file. Other files borrow that
 * second wording with the word "capture" cut out, so the table needs no third column.
 */
#include "engine/error_words.h"

#include <array>
#include <string_view>

namespace {

// One code's wordings. The port text must be present, because it is also the fallback when the
// file text is nullptr.
struct Words {
  std::int32_t code;
  const char* port;  // for the port (opening, reading, sending)
  const char* file;  // for the capture file; nullptr: as for the port
};

// The lookup stops at the first entry with a matching code, so a second entry for the same code
// would never be seen. The order is otherwise free. The port column needs wording that suits files
// too wherever the file column is nullptr, as with 112, "the disk is full".
constexpr std::array kWords{
    Words{2, "the port does not exist", "the capture file does not exist"},
    Words{3, "the port's path does not exist",
          "the capture folder does not exist, or a file stands in its path"},
    Words{4, "too many files are open", nullptr},
    Words{5,
          "access denied: another program holds the port, or this user may not use it (on most "
          "systems, a member of the group dialout may)",
          "access denied: the capture file or its folder cannot be written, or a folder stands "
          "where the file should be"},
    Words{6, "the port's handle is not valid", "the capture file's handle is not valid"},
    Words{21, "the device is not ready", nullptr},
    Words{22, "the device does not know that command", nullptr},
    Words{31, "the device does not work (a general failure)", "the disk failed"},
    Words{32, "another program holds the port", "another program holds the capture file"},
    Words{50, "the device cannot do that", nullptr},
    Words{64, "the connection to the port's server was lost", nullptr},
    Words{87, "a line setting is not valid for this port", nullptr},
    Words{101, "the device took fewer bytes than it was given",
          "the disk took fewer bytes than given"},
    Words{103, "the port is not open",
          "the capture file cannot be opened: another program holds it without sharing"},
    Words{109, "the other end of the line went away", nullptr},
    Words{112, "the disk is full", nullptr},
    Words{121, "the device did not answer in time", nullptr},
    Words{123, "the port's name is not valid", "the capture file's name is not valid"},
    Words{161, "the port's path is not valid", "the capture file's path is not valid"},
    Words{170, "the device is busy", nullptr},
    Words{233, "the other end of the line is not connected", nullptr},
    Words{995, "the operation was cancelled", nullptr},
    Words{1117, "the device reported an input/output error",
          "the disk reported an input/output error"},
    Words{1167, "the device was unplugged", nullptr},
    Words{1225, "the port's server refused the connection: nothing serves that port", nullptr},
    Words{1231, "the network of the port's server cannot be reached", nullptr},
    Words{1232, "the port's server cannot be reached", nullptr},
    Words{1460, "the port's server did not answer in time", nullptr},
    Words{10055,
          "the port's server sent more than is kept for it (data not read, answers it did not "
          "take, or an endless command): the connection was dropped",
          nullptr},
    Words{11001, "no host of that name is known", nullptr},
};

// The capture file's words for any other file: "the capture folder" is "the folder".
std::string ForAnyFile(std::string words) {
  for (const std::string_view capture : {"the capture ", "The capture "}) {
    // Searches again from the start after each replacement, since a phrase may hold the words more
    // than once. It ends because each pass shortens the text.
    for (std::size_t at = words.find(capture); at != std::string::npos; at = words.find(capture)) {
      // The first four characters of the match, "the " or "The ", stay and keep their capital:
      // "another program holds the capture file" becomes "another program holds the file".
      words.replace(at, capture.size(), capture.substr(0, 4));
    }
  }
  return words;
}

}  // namespace

std::string ErrorCodeWords(std::int32_t code, ErrorSource source) {
  const std::string number = std::to_string(code) + ": ";
  for (const Words& words : kWords) {
    if (words.code != code) continue;
    // Without a file wording, all three sources get the port's text, and it does not pass through
    // ForAnyFile.
    if (source == ErrorSource::Port || !words.file) return number + words.port;
    return number + (source == ErrorSource::File ? ForAnyFile(words.file) : words.file);
  }
  // An unlisted code still shows its number, so the user can look it up.
  return number + "an error the system reports by this number";
}
