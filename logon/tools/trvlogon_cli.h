// trvlogon: runs the logon modules' server-settings and security-log calls
// on this machine as the credential provider makes them.
//
//   trvlogon [--module credprov|gina] settings             the values the fetch writes
//   trvlogon [--module credprov|gina] fetch-settings       MHubBase::FetchServerSettings
//   trvlogon [--module credprov|gina] write-security-log N MHubBase::WriteSecurityLog(N), N 104..107
//   trvlogon [--module credprov|gina] upload-security-log  MHubBase::UploadSecurityLog
//   trvlogon authenticate [--unlock] 0|2 NAME | 1 [GROUP]    ScrnAuthCred::Authenticate
//                                (mode 2 reads the password from standard input)
//   trvlogon watch                                          the finger watcher, until a finger
//   trvlogon check-emergency-key                            MHubCredProv::CheckEmergencyKey
//                                (the key from standard input)
//
// The module chooses the string table (folder names, texts). Failures are
// told in words (WinINet texts from "wininet.dll" where they apply).
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace torven::logon {

int RunTrvlogon(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace torven::logon
