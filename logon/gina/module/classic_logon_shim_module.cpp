// CClassicLogonShimModule: the module's load hook, the stand-in for the
// library entry point. At load it hands the module's resources (its
// templates and strings) to the shared logon code and to the GINA object;
// it registers no COM classes.
#include "logon/common/module_resources.h"
#include "logon/gina/mhub_gina.h"
#include "logon/resources/logon_resources.h"

namespace torven {
namespace {

class CClassicLogonShimModule {
 public:
  CClassicLogonShimModule() {
    logon::SetModuleResources(&logon::GinaResources());
    GetGina().SetInstance(&logon::GinaResources());
  }
  ~CClassicLogonShimModule() { logon::SetModuleResources(nullptr); }
  CClassicLogonShimModule(const CClassicLogonShimModule&) = delete;
  CClassicLogonShimModule& operator=(const CClassicLogonShimModule&) = delete;
};

const CClassicLogonShimModule the_module;

}  // namespace
}  // namespace torven
