// trvsignon's data commands: the calling user's registrations in the
// sign-on data files.
//
//   trvsignon data list                  every registration, its values by
//                                        length only
//   trvsignon data add program|web PATH [NAME]
//                                        adds the registration, or changes
//                                        the one of PATH; its values come
//                                        from standard input, one per line:
//                                        KEY <tab> TYPE <tab> LABEL <tab> VALUE
//                                        (TYPE a fill-type name)
//   trvsignon data remove PATH           removes the registration of PATH
//
// One per-user lock is held across reading, changing and writing, so two
// commands never lose each other's change.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <span>
#include <string>

#include "signon/data/data_files.h"

namespace torven::signon {

inline constexpr char kDataUsage[] =
    "trvsignon data list | add program|web PATH [NAME] (values on standard input) | remove PATH";

// What the commands take from the program's settings.
struct DataCommandSettings {
  DataFileSettings files;
  std::uint32_t regist_limit = 10;  // REGIST_APP_NUM
};

// The program's settings: the calling user's files.
DataCommandSettings CallingUserDataSettings();

int RunData(const DataCommandSettings& settings, std::span<const std::string> operands, std::istream& in,
            std::ostream& out, std::ostream& err);

// RunData over CallingUserDataSettings(), as the tool's command table calls it.
int RunData(std::span<const std::string> operands, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace torven::signon
