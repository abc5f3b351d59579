// BioSPI_ControlUnit's frame: dispatch on bits 8-15, the records of 0x101,
// 0x201 and 0x202, and the sensor controls' unit check and busy lock.
#include "veinprovider/provider/enroll_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/veinprovider/provider/provider_module_fixture.h"
#include "platform/mutex.h"
#include "veinprovider/provider/attach_session.h"

namespace torven::testing {
namespace {

constexpr BioAPI_HANDLE kPlain = 0x00800001;   // a session without sensor

// The sensor is plugged in the initialiser list, before the module loads and attaches anything.
// Two sessions stand side by side: kPlain leaves the sensor category out, while kSensing attaches
// with the base fixture's defaults and has the plugged sensor.
class UnitControlTest : public ProviderModuleTest {
 protected:
  UnitControlTest() : sensor_(Plug()) {
    EXPECT_EQ(Load(), BioAPI_OK);
    EXPECT_EQ(Attach(kPlain, {{BioAPI_CATEGORY_SENSOR, BioAPI_DONT_INCLUDE}}), BioAPI_OK);
    EXPECT_EQ(Attach(kSensing), BioAPI_OK);
  }
  // The body runs before sensor_ is destroyed, so the module is unloaded while the sensor's record
  // still exists. The result is dropped, as a test may already have failed at this point.
  ~UnitControlTest() override { (void)Unload(); }

  // The default unit 0 serves the codes of groups 1 and 2, which are addressed by session alone.
  // The sensor controls, codes below 0x100, must be given the sensor's instance id.
  BioAPI_RETURN Control(BioAPI_HANDLE handle, std::uint32_t code, const BioAPI_DATA* input, BioAPI_DATA* output,
                        BioAPI_UNIT_ID unit = 0) {
    return sp().ControlUnit(handle, unit, code, input, output);
  }

  // 0x202's four bytes.
  std::vector<std::uint8_t> Evaluation(BioAPI_HANDLE handle) {
    // 0x202 refuses a null input with 0x01000104 although it has nothing to read from it, so one
    // arbitrary byte is passed.
    std::uint8_t any = 0;
    const BioAPI_DATA input{1, &any};
    BioAPI_DATA output{};
    EXPECT_EQ(Control(handle, 0x202, &input, &output), BioAPI_OK);
    const auto* bytes = static_cast<const std::uint8_t*>(output.Data);
    // The module allocated output.Data, so the bytes are copied out first and the block then goes
    // back through the module's own Free.
    std::vector<std::uint8_t> result(bytes, bytes + output.Length);
    EXPECT_EQ(sp().Free(output.Data), BioAPI_OK);
    return result;
  }

  PluggedSensor sensor_;
};

// 0x301 has 3 in bits 8-15, a group that does not exist. 0x102 and 0x203 fall in known groups but
// name no control there. 0x07 is in group 0, and it is sent with the right session and unit so
// that the unit check cannot be what refuses it.
TEST_F(UnitControlTest, CodesOutsideTheirGroupsAreInvalidData) {
  std::uint8_t bytes[35] = {};
  const BioAPI_DATA input{1, bytes};
  BioAPI_DATA output{};
  EXPECT_EQ(Control(kPlain, 0x301, &input, &output), 0x0100010Bu);
  EXPECT_EQ(Control(kPlain, 0x102, &input, &output), 0x0100010Bu);
  EXPECT_EQ(Control(kPlain, 0x203, &input, &output), 0x0100010Bu);
  EXPECT_EQ(Control(kSensing, 0x07, &input, &output, sensor_.instance_id), 0x0100010Bu);
}

TEST_F(UnitControlTest, TheEvaluationIsSwitchedAndReadBack) {
  EXPECT_EQ(Evaluation(kPlain), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF})) << "nothing evaluated yet";
  // Both inputs point at the same bytes, so the two 0x201 calls below differ in their length
  // alone: two bytes carry a second value, one byte leaves it at 0.
  std::uint8_t on[2] = {1, 2};
  const BioAPI_DATA two{2, on};
  const BioAPI_DATA one{1, on};
  BioAPI_DATA output{};
  // 0x201 returns no data and accepts a null output; 0x202 does return data and answers a null
  // output with 0x01000105.
  EXPECT_EQ(Control(kPlain, 0x201, &two, nullptr), BioAPI_OK);
  EXPECT_EQ(Control(kPlain, 0x201, &one, nullptr), BioAPI_OK) << "switches off, threshold 0";
  EXPECT_EQ(Control(kPlain, 0x201, nullptr, nullptr), 0x01000104u);
  EXPECT_EQ(Control(kPlain, 0x202, nullptr, &output), 0x01000104u);
  EXPECT_EQ(Control(kPlain, 0x202, &one, nullptr), 0x01000105u);
  // No session was attached under this handle. Both pointers are valid here, so the error can come
  // from the handle alone.
  EXPECT_EQ(Control(0x00800077, 0x202, &one, &output), 0x0100011Au);
  EXPECT_EQ(output.Data, nullptr);
}

TEST_F(UnitControlTest, ClassesAreNotRecordedWhileTheFmrIsConcealed) {
  using Record = BioAPI_RETURN (*)(BioAPI_HANDLE, const std::uint8_t*, int);
  // The function is looked up in the loaded module, so the record is made in the same module state
  // that 0x202 reads back.
  auto record = reinterpret_cast<Record>(sp().module->Resolve("VeinProbe_RecordEvaluation"));
  // With the FMR disclosed, 2, 1, 3, 0 come back as they are. With it concealed, the first three
  // are replaced by 0xFF, the value of "nothing evaluated", and the last byte 0 is kept.
  const std::uint8_t measured[4] = {2, 1, 3, 0};
  ASSERT_EQ(record(kPlain, measured, /*fmr_disclosed=*/1), BioAPI_OK);
  EXPECT_EQ(Evaluation(kPlain), (std::vector<std::uint8_t>{2, 1, 3, 0}));
  ASSERT_EQ(record(kPlain, measured, /*fmr_disclosed=*/0), BioAPI_OK);
  EXPECT_EQ(Evaluation(kPlain), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0}));
}

TEST_F(UnitControlTest, TheEnrolmentRequestIsUnpackedInBothForms) {
  // The 35-byte form holds the handle in bytes 0-3, three single bytes at 4-6, room for three
  // 8-byte fields at 7-30 and the timeout at 31. With 4-byte fields the same layout is 23 bytes
  // long and its timeout starts at 7 + 3 * 4 = 19.
  std::uint8_t request[35] = {};
  const std::uint32_t handle = kPlain;
  std::memcpy(request, &handle, 4);
  request[4] = BioAPI_PURPOSE_ENROLL_FOR_IDENTIFICATION_ONLY;
  request[5] = BioAPI_PURPOSE_ENROLL_FOR_VERIFICATION_ONLY;
  request[6] = 3;
  const std::int32_t timeout = 30000;
  // Offset 31 is not aligned for a 32-bit value, so the timeout is copied bytewise rather than
  // written through a pointer.
  std::memcpy(request + 31, &timeout, 4);
  const auto unpacked = veinprovider::UnpackEnrollRequest(request);
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(unpacked->attach_handle, kPlain);
  EXPECT_EQ(unpacked->purpose, 5);
  EXPECT_EQ(unpacked->companion_purpose, 4);
  EXPECT_EQ(unpacked->subtype, 3);
  EXPECT_EQ(unpacked->timeout, 30000);

  std::uint8_t short_form[23] = {};
  short_form[7] = 0x10;  // a 4-byte pointer field, zero-extended
  std::memcpy(short_form + 19, &timeout, 4);
  const auto from_short = veinprovider::UnpackEnrollRequest(short_form);
  ASSERT_TRUE(from_short);
  EXPECT_EQ(from_short->output_format, 0x10u);
  EXPECT_EQ(from_short->timeout, 30000);
  // The size alone tells the two forms apart; 34 bytes match neither and give no request.
  EXPECT_FALSE(veinprovider::UnpackEnrollRequest(std::span(request, 34)));

  std::uint8_t packed[veinprovider::kEnrollResultSize];
  veinprovider::PackEnrollResult({7, 8}, packed);
  // Three little-endian 32-bit words. The third is not given in {7, 8} and comes out as -2, that
  // is FE FF FF FF.
  const std::uint8_t expected[veinprovider::kEnrollResultSize] = {7, 0, 0, 0, 8, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(packed, expected, sizeof packed), 0);

  // This request still names kPlain while the calls go to kSensing. It therefore has the right
  // size and yet is refused, with the same code as the 34-byte input.
  const BioAPI_DATA input{35, request};
  const BioAPI_DATA wrong{34, request};
  BioAPI_DATA output{};
  EXPECT_EQ(Control(kSensing, 0x101, nullptr, &output), 0x01000104u);
  EXPECT_EQ(Control(kSensing, 0x101, &input, nullptr), 0x01000105u);
  EXPECT_EQ(Control(kSensing, 0x101, &wrong, &output), 0x0100010Bu);
  EXPECT_EQ(Control(kSensing, 0x101, &input, &output), 0x0100010Bu) << "another session's handle";
  EXPECT_EQ(output.Data, nullptr);
}

TEST_F(UnitControlTest, TheEnrolmentRequestRunsOnlyOnTheCallersSessionWithoutPointers) {
  // Builds the 35-byte form with just the fields under test set; the others stay zero.
  const auto request_for = [](std::uint32_t handle, std::uint8_t purpose, std::uint8_t companion,
                              std::uint64_t pointer) {
    std::vector<std::uint8_t> bytes(35, 0);
    std::memcpy(bytes.data(), &handle, 4);
    bytes[4] = purpose;
    bytes[5] = companion;
    std::memcpy(bytes.data() + 15, &pointer, 8);  // the reference template's field
    const std::int32_t timeout = 30000;
    std::memcpy(bytes.data() + 31, &timeout, 4);
    return bytes;
  };
  struct Row {
    const char* what;
    std::vector<std::uint8_t> request;
    BioAPI_RETURN expected;
  };
  // The starting point is kSensing's handle, purpose 3, companion 1 and no pointer. Each row
  // departs from it in a single field, so the expected code belongs to that field.
  const std::vector<Row> rows = {
      {"another session", request_for(kPlain, 3, 1, 0), 0x0100010B},
      {"a pointer", request_for(kSensing, 3, 1, 0x1000), 0x0100010B},
      {"purpose 5, before anything is shown", request_for(kSensing, 5, 1, 0), 0x01000117},
      {"purpose 1", request_for(kSensing, 1, 1, 0), 0x01000115},
      {"companion purpose 3", request_for(kSensing, 3, 3, 0), 0x01000115},
  };
  for (const Row& row : rows) {
    // The data pointer of BioAPI_DATA is not const, even where the struct is used as input.
    const BioAPI_DATA input{35, const_cast<std::uint8_t*>(row.request.data())};
    BioAPI_DATA output{};
    EXPECT_EQ(Control(kSensing, 0x101, &input, &output), row.expected) << row.what;
    EXPECT_EQ(output.Data, nullptr) << row.what;
  }
}

TEST_F(UnitControlTest, SensorControlsNeedTheSessionsSensorAndItsBusyLock) {
  std::uint8_t bytes[12] = {};
  const BioAPI_DATA input{12, bytes};
  // The unit exists, but this session was attached without a sensor. The next call turns this
  // round: a session with a sensor, but a unit that is not its own.
  EXPECT_EQ(Control(kPlain, 3, &input, nullptr, sensor_.instance_id), 0x01000205u) << "no sensor";
  EXPECT_EQ(Control(kSensing, 3, &input, nullptr, 0x1234), 0x01000205u) << "another unit";
  // The same call succeeds while nobody holds the lock, so the 0x01000119 below can be put down to
  // the child's hold on it.
  EXPECT_EQ(Control(kSensing, 3, &input, nullptr, sensor_.instance_id), 0u) << "the buzzer sounds";

  // Another process takes the sensor's capture mutex, reports with 'h' once it holds it, and keeps
  // it until the parent answers. Wait(0) does not block: if the mutex is already taken, the child
  // ends with 1.
  ChildProcess child([&](Link& parent) {
    auto mutex = platform::Mutex::Create(veinprovider::CaptureMutexName(sensor_.instance_id));
    if (!mutex || (*mutex)->Wait(0) != platform::WaitResult::kSignalled) return 1;
    parent.Send('h');
    parent.Receive();
    (void)(*mutex)->Release();
    return 0;
  });
  // Without waiting for 'h', the control could run before the child has the mutex and would then
  // succeed.
  ASSERT_EQ(child.link().Receive(), 'h');
  EXPECT_EQ(Control(kSensing, 3, &input, nullptr, sensor_.instance_id), 0x01000119u);
  // The child blocks in Receive until this byte arrives, so it has to be sent before Join.
  child.link().Send('x');
  EXPECT_EQ(child.Join(), 0);
}

TEST_F(UnitControlTest, SensorControlInputsAreChecked) {
  std::uint8_t bytes[16] = {};
  struct Case {
    std::uint32_t code;
    std::uint32_t length;
    bool present;
    BioAPI_RETURN expected;
  };
  // Code 3 takes exactly 12 bytes, code 4 exactly 16 and code 5 exactly one. A null or empty input
  // gives 0x01000104, a wrong size 0x0100010B. The largest length, 16, is also the size of the
  // buffer.
  const Case cases[] = {
      {3, 12, false, 0x01000104}, {3, 0, true, 0x01000104},  {3, 8, true, 0x0100010B},  {3, 16, true, 0x0100010B},
      {4, 12, true, 0x0100010B},  {4, 16, true, BioAPI_OK},  {5, 0, true, 0x01000104},  {5, 2, true, 0x0100010B},
      {5, 1, true, BioAPI_OK},    {3, 12, true, BioAPI_OK},
  };
  for (const Case& c : cases) {
    const BioAPI_DATA input{c.length, bytes};
    EXPECT_EQ(Control(kSensing, c.code, c.present ? &input : nullptr, nullptr, sensor_.instance_id), c.expected)
        << "code " << c.code << ", " << c.length << " bytes";
  }
}

TEST_F(UnitControlTest, TheSensorIsKeptOpenUntilClosedAndServesTheSignalsMeanwhile) {
  // Four little-endian 32-bit words: 3, 1, 75 and 75. The initialiser stops after the last word's
  // low byte, and the rest is zero.
  std::uint8_t led[16] = {3, 0, 0, 0, 1, 0, 0, 0, 75, 0, 0, 0, 75};
  const BioAPI_DATA input{16, led};
  // Code 1 keeps the sensor open and code 2 closes it. Both succeed when there is nothing left to
  // do, and code 4 must work in either state.
  EXPECT_EQ(Control(kSensing, 2, nullptr, nullptr, sensor_.instance_id), BioAPI_OK) << "nothing kept yet";
  EXPECT_EQ(Control(kSensing, 1, nullptr, nullptr, sensor_.instance_id), BioAPI_OK);
  EXPECT_EQ(Control(kSensing, 1, nullptr, nullptr, sensor_.instance_id), BioAPI_OK) << "kept already";
  EXPECT_EQ(Control(kSensing, 4, &input, nullptr, sensor_.instance_id), BioAPI_OK);
  EXPECT_EQ(Control(kSensing, 2, nullptr, nullptr, sensor_.instance_id), BioAPI_OK);
  EXPECT_EQ(Control(kSensing, 4, &input, nullptr, sensor_.instance_id), BioAPI_OK) << "opened for the call";
}

}  // namespace
}  // namespace torven::testing
