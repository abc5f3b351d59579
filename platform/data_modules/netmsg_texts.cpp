// "netmsg.dll": the network management messages (2100 to 2999) that our
// callers' errors carry, as the system words them.
#include "platform/data_modules/data_module_texts.h"

namespace torven::platform {

// Serves as the single definition of DataModuleTexts() in the program that writes this module's
// file, so no other texts source can be linked with it. The table is a function-local static:
// built on the first call, then returned by reference for the rest of the run.
const ui::TextsByLanguage& DataModuleTexts() {
  // Keyed by language, then by message number; the language's other member stays empty. Each text
  // ends in \r\n, which is part of the message.
  static const ui::TextsByLanguage texts{
      {ui::kLanguageEnglishUs,
       {{},
        {
            {2102, u"The workstation driver is not installed.\r\n"},
            {2103, u"The server could not be located.\r\n"},
            {2104, u"An internal error occurred. The network cannot access a shared memory segment.\r\n"},
            {2106, u"This operation is supported only on servers.\r\n"},
            {2114, u"The Server service is not started.\r\n"},
            {2138, u"The Workstation service has not been started.\r\n"},
            {2220, u"The group name could not be found.\r\n"},
            {2221, u"The user name could not be found.\r\n"},
            {2226, u"This operation is only allowed on the primary domain controller of the domain.\r\n"},
            {2236, u"The user already belongs to this group.\r\n"},
            {2237, u"The user does not belong to this group.\r\n"},
            {2250, u"The network connection could not be found.\r\n"},
            {2351, u"This computer name is invalid.\r\n"},
            {2453, u"Could not find domain controller for this domain.\r\n"},
        }}},
  };
  return texts;
}

}  // namespace torven::platform
