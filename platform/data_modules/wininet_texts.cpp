// "wininet.dll": the Internet client messages (12000 to 12175) of the
// settings service's connections, as the system words them.
#include "platform/data_modules/data_module_texts.h"

namespace torven::platform {

// Supplies the DataModuleTexts() that the module writer calls, here with Internet client errors in
// English only. One writer program links one such source, since a second definition of the
// function would clash.
const ui::TextsByLanguage& DataModuleTexts() {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid. A number without an entry, such as 12003, simply has no text here.
  static const ui::TextsByLanguage texts{
      {ui::kLanguageEnglishUs,
       {{},
        {
            {12001, u"No more Internet handles can be allocated\r\n"},
            {12002, u"The operation timed out\r\n"},
            {12005, u"The URL is invalid\r\n"},
            {12006, u"The URL does not use a recognized protocol\r\n"},
            {12007, u"The server name or address could not be resolved\r\n"},
            {12029, u"A connection with the server could not be established\r\n"},
            {12030, u"The connection with the server was terminated abnormally\r\n"},
            {12031, u"The connection with the server was reset\r\n"},
            {12038, u"The host name in the certificate is invalid or does not match\r\n"},
            {12040, u"The server redirected a secure connection to one that is not secure\r\n"},
            {12045, u"The certificate authority is invalid or incorrect\r\n"},
            {12152, u"The server returned an invalid or unrecognized response\r\n"},
            {12175, u"A security error occurred\r\n"},
        }}},
  };
  return texts;
}

}  // namespace torven::platform
