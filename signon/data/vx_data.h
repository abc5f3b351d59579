// The container of both sign-on data files: the version words of the
// registrations file, every registrant by user name, and the process
// records of all registrants by appID.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "signon/data/vx_user_data.h"

namespace torven::signon {

// The registrant name of the process user (GetUserNameW, at most 256
// characters), or a single backslash when there is none.
std::u16string CurrentRegistrantName();

class CVxData {
 public:
  CVxData() = default;
  CVxData(const CVxData&) = delete;
  CVxData& operator=(const CVxData&) = delete;
  virtual ~CVxData() = default;

  using UserMap = std::map<std::u16string, std::unique_ptr<CVxUserData>>;

  // major, minor, reserved; 1, 1, 0 for a fresh container and every writer.
  std::array<std::uint16_t, 3> version{1, 1, 0};

  const UserMap& Users() const { return users_; }
  ProcessRecordMap& ProcessRecords() { return process_records_; }
  const ProcessRecordMap& ProcessRecords() const { return process_records_; }

  // The registrant of the process user, made when missing; null only when
  // memory runs out.
  CVxUserData* CurrentUser();
  // A new registrant of this container (not inserted).
  std::unique_ptr<CVxUserData> MakeUser(std::u16string name);
  // Inserts, destroying a registrant of the same name first.
  CVxUserData* AddUser(std::unique_ptr<CVxUserData> user);
  // Inserts, destroying a record of the same appID first.
  void AddProcessRecord(std::unique_ptr<CVxProcessProcData> record);
  // Gives every registration of the current registrant its process record
  // (made with the default messages when missing) with controls rebuilt
  // from its fill values.
  void CompleteProcessRecords();
  bool IsChanged() const;
  // Destroys everything and resets the version words to 1, 1, 0.
  void Clear();

 private:
  UserMap users_;
  ProcessRecordMap process_records_;
};

}  // namespace torven::signon
