// A message zeroes every byte it owns before the memory goes back to the
// heap: a watched block must hold only zeros when it is freed.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "remotesensor/protocol/vc_copy.h"
#include "remotesensor/protocol/vc_messages.h"
#include "tests/remotesensor/protocol/sample_messages.h"
#include "tests/support/free_hook.h"

namespace {

// Checks that the memory of a message is zeroed before it is freed. BlockCollector walks a message
// and records the address and size of each block it points at, and Start then makes that record
// visible to NoteFree through g_watch. When the message is destroyed, each free of a recorded
// block is counted as zero or dirty and the entry is removed. Blocks have to be collected before
// the message goes, and their number noted before the first free, because the map shrinks as
// blocks are released.
struct Watch {
  std::map<const void*, std::size_t> blocks;  // block -> bytes to check
  int freed_zero = 0;
  int freed_dirty = 0;
};

// The free hook is a plain function and can't carry state, so it finds the current watch here.
// Null means that nothing is being watched.
Watch* g_watch = nullptr;

// The hook reads the block's contents, so it has to run while the memory is still valid. Blocks
// are matched by their exact start address, and frees of anything else are ignored.
void NoteFree(void* block) {
  if (g_watch == nullptr) return;
  const auto found = g_watch->blocks.find(block);
  if (found == g_watch->blocks.end()) return;
  const auto* bytes = static_cast<const unsigned char*>(block);
  bool zero = true;
  for (std::size_t i = 0; i < found->second; ++i) zero &= bytes[i] == 0;
  ++(zero ? g_watch->freed_zero : g_watch->freed_dirty);
  // Removing the entry keeps a later allocation at the same address from being checked against the
  // old size. It comes last because `found` is invalid afterwards.
  g_watch->blocks.erase(found);
}

}  // namespace

namespace torven::remotesensor {
namespace {

// Watches every block a message points at.
class BlockCollector {
 public:
  // The size comes from the pointed-at type, times the count for arrays. emplace keeps the first
  // entry for an address, so a block added twice is counted once and keeps its first size.
  template <class T>
  void Add(const T* block, std::size_t count = 1) {
    if (block != nullptr) watch_.blocks.emplace(block, sizeof(T) * count);
  }
  // Data is untyped, so its byte count has to come from Length.
  void Add(const BioAPI_DATA& data) {
    if (data.Data != nullptr) watch_.blocks.emplace(data.Data, data.Length);
  }
  void Add(const BioAPI_BIR& bir) {
    Add(bir.BiometricData);
    Add(bir.SecurityBlock);
  }
  void Add(const BioAPI_INPUT_BIR& input) {
    Add(input.InputBIR.BIR);
    // Only the full form points at a BIR whose own data blocks can be followed.
    if (input.Form == BioAPI_FULLBIR_INPUT && input.InputBIR.BIR != nullptr) Add(*input.InputBIR.BIR);
  }
  // Type is checked before a reference is added, because it decides which pointer is meaningful
  // and how large the block is.
  void AddCandidates(const BioAPI_CANDIDATE* candidates, std::uint32_t count) {
    Add(candidates, count);
    for (std::uint32_t i = 0; i < count; ++i) {
      if (candidates[i].Type == BioAPI_DB_TYPE) Add(candidates[i].BIR.BIRInDataBase);
      if (candidates[i].Type == BioAPI_ARRAY_TYPE || candidates[i].Type == BioAPI_PRESET_ARRAY_TYPE) {
        Add(candidates[i].BIR.BIRInArray);
      }
    }
  }
  // The population must be of the array kind with a BIRArray present: the pointer is followed
  // without a check.
  void AddPopulation(const BioAPI_IDENTIFY_POPULATION& population) {
    const BioAPI_BIR_ARRAY_POPULATION* array = population.BIRs.BIRArray;
    Add(array);
    Add(array->Members, array->NumberOfMembers);
    for (std::uint32_t i = 0; i < array->NumberOfMembers; ++i) Add(array->Members[i]);
  }

  // Starts watching; the blocks are checked as they are freed.
  Watch& Start() {
    g_watch = &watch_;
    torven::testing::SetFreeHook(NoteFree);
    return watch_;
  }
  // Members are destroyed after this body, so the hook is already off when the map frees its own
  // nodes and g_watch never points at a dead Watch.
  ~BlockCollector() {
    torven::testing::SetFreeHook(nullptr);
    g_watch = nullptr;
  }

 private:
  Watch watch_;
};

std::vector<std::uint8_t> Written(std::uint32_t type, bool reply) {
  CSecureBuffer payload;
  const auto sample = testing::SampleMessage(type, true);
  reply ? sample->WriteReply(payload) : sample->WriteRequest(payload);
  return {payload.data(), payload.data() + payload.size()};
}

// Request and reply are read into one message so that its processed BIR, population and candidates
// can all be watched together. A second message adds schemas and their property bytes.
TEST(VCWipeTest, AMessageReadFromTheWireZeroesAllItHolds) {
  const std::vector<std::uint8_t> request = Written(0x0306, false);
  const std::vector<std::uint8_t> reply = Written(0x0306, true);
  const std::vector<std::uint8_t> units = Written(0x0005, true);

  BlockCollector collector;
  auto identify = std::make_unique<CVCData_IdentifyMatch>();
  ASSERT_EQ(identify->ReadRequest(request), VCReadResult::kWhole);
  ASSERT_EQ(identify->ReadReply(reply), VCReadResult::kWhole);
  collector.Add(identify->processed_bir);
  collector.AddPopulation(identify->population);
  collector.AddCandidates(identify->candidates, identify->number_of_results);
  auto query = std::make_unique<CVCData_QueryUnits>();
  ASSERT_EQ(query->ReadReply(units), VCReadResult::kWhole);
  collector.Add(query->unit_schemas, query->number_of_elements);
  collector.Add(query->unit_schemas[0].UnitProperty);

  Watch& watch = collector.Start();
  const std::size_t watched = watch.blocks.size();
  // Without a minimum the test could pass emptily, with no blocks watched and none freed.
  ASSERT_GE(watched, 12u);
  identify.reset();
  query.reset();
  EXPECT_EQ(watch.freed_dirty, 0);
  // Equality with the number noted earlier also proves that each watched block was freed, not
  // merely that the freed ones were zero.
  EXPECT_EQ(watch.freed_zero, static_cast<int>(watched));
}

// Here the blocks are copies held by a sample message, not the result of a read. Releasing the
// population must zero its bytes at once, while the memory stays with the message until that ends.
TEST(VCWipeTest, CopiesAreZeroedWhenReleasedAndWhenTheMessageEnds) {
  BlockCollector collector;
  auto identify = testing::SampleMessage(0x0306, true);
  auto& message = static_cast<CVCData_IdentifyMatch&>(*identify);
  collector.AddPopulation(message.population);
  collector.AddCandidates(message.candidates, message.number_of_results);
  // The pointer and length are copied out first, since releasing the population resets the
  // structure they are reached through.
  const BioAPI_DATA first_block = message.population.BIRs.BIRArray->Members[0].BiometricData;

  VCFreeIdentifyPopulation(&message.population);
  EXPECT_EQ(message.population.Type, 0);
  for (std::uint32_t i = 0; i < first_block.Length; ++i) {
    ASSERT_EQ(static_cast<const std::uint8_t*>(first_block.Data)[i], 0) << "released bytes are zeroed at once";
  }

  // Watching starts only after the release. Had the release freed a block itself, the final count
  // would fall short.
  Watch& watch = collector.Start();
  const std::size_t watched = watch.blocks.size();
  identify.reset();
  EXPECT_EQ(watch.freed_dirty, 0);
  EXPECT_EQ(watch.freed_zero, static_cast<int>(watched));
}

}  // namespace
}  // namespace torven::remotesensor
