/*
 * Finds or makes registrants by user name and stores process records by appID in one map that its
 * registrants point to. That map is a member of the container, so registrants from MakeUser must
 * not use it after the container is gone. CompleteProcessRecords joins the two: it goes through
 * the current registrant's registrations and fills in their records.
 */
#include "signon/data/vx_data.h"

#include <algorithm>
#include <new>

#include "platform/process_user.h"

namespace torven::signon {
namespace {

constexpr std::size_t kMaxUserNameLength = 256;

}  // namespace

std::u16string CurrentRegistrantName() {
  platform::Result<std::u16string> name = platform::GetProcessUserName();
  if (!name || name->size() > kMaxUserNameLength) return u"\\";
  return std::move(*name);
}

CVxUserData* CVxData::CurrentUser() {
  std::u16string name = CurrentRegistrantName();
  if (const auto found = users_.find(name); found != users_.end()) return found->second.get();
  try {
    return AddUser(MakeUser(std::move(name)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<CVxUserData> CVxData::MakeUser(std::u16string name) {
  return std::make_unique<CVxUserData>(std::move(name), &process_records_);
}

CVxUserData* CVxData::AddUser(std::unique_ptr<CVxUserData> user) {
  // The key is copied from the user before the user is moved in. Pointers to a replaced registrant
  // of that name no longer hold afterwards.
  auto& slot = users_[user->UserName()];
  slot = std::move(user);
  return slot.get();
}

void CVxData::AddProcessRecord(std::unique_ptr<CVxProcessProcData> record) {
  const std::uint32_t id = record->appID;
  process_records_[id] = std::move(record);
}

void CVxData::CompleteProcessRecords() {
  CVxUserData* user = CurrentUser();
  if (user == nullptr) return;
  for (const auto& [path, registration] : user->Registrations()) {
    // Indexing adds an empty slot for an unknown id, which the next line must fill. A record
    // already there keeps its messages and only gets new controls.
    auto& record = process_records_[registration->appID()];
    if (!record) record = CVxProcessProcData::MakeDefault(registration->appID(), registration->AppType());
    record->RebuildControls(*registration);
  }
}

bool CVxData::IsChanged() const {
  return std::any_of(users_.begin(), users_.end(), [](const auto& entry) { return entry.second->IsChanged(); }) ||
         std::any_of(process_records_.begin(), process_records_.end(),
                     [](const auto& entry) { return entry.second->IsChanged(); });
}

void CVxData::Clear() {
  users_.clear();
  process_records_.clear();
  version = {1, 1, 0};
}

}  // namespace torven::signon
