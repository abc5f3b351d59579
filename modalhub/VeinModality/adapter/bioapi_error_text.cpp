#include "modalhub/VeinModality/adapter/bioapi_error_text.h"

#include "common/version_error/mhub_error.h"

namespace torven::vein {

std::u16string BioApiErrorDescription(BioAPI_RETURN code) {
  // Our modules folder is case-sensitive: the module is installed under the
  // name the build gives it.
  return MHub::Error::LoadModuleText(u"VeinGuideText.dll", code & 0xFFFF);
}

}  // namespace torven::vein
