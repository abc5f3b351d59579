// trvlogon's commands that run the tile provider's own calls: an
// authentication run of the logon or unlock screen, the finger watcher (and
// the run a laid finger starts), and the emergency-key check. Secrets come
// from standard input only, and a verified password is never printed. A run
// can plug a simulated K-7 into the process and save pictures of the
// dialogs it shows.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace torven::logon {

// `operands` follow the command's name; 2 for a usage error.
int RunAuthenticate(const std::vector<std::string>& operands, std::istream& in, std::ostream& out, std::ostream& err);
int RunWatch(const std::vector<std::string>& operands, std::istream& in, std::ostream& out, std::ostream& err);
int RunCheckEmergencyKey(std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace torven::logon
