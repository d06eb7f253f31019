// Damaged content files: a deterministic stream of mutated and truncated
// copies of a small valid file. Each one is either refused as a whole or
// opens with every table pointer inside the index block; loading every
// sample it names then reads nothing outside the file or the frame
// blocks (the AddressSanitizer build checks that).
#include <cstdint>

#include "content/zsn_format.h"
#include "tests/support/content_fixture.h"

namespace korval::test {
namespace {

class Mutator {
 public:
  explicit Mutator(std::uint32_t seed) : state_(seed) {}
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  std::size_t below(std::size_t n) { return n ? next() % n : 0; }

  std::vector<std::uint8_t> mutate(std::vector<std::uint8_t> bytes, std::size_t indexEnd) {
    static const std::int32_t kInteresting[] = {
        0,      1,  -1, 2,         23,        24,         25,
        63,     64, 65, 100000000, 100000001, 0x7fffffff, static_cast<std::int32_t>(0x80000000),
        0x10000};
    const int edits = 1 + static_cast<int>(below(4));
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      switch (below(4)) {
        case 0:  // a flipped byte anywhere
          bytes[below(bytes.size())] ^= static_cast<std::uint8_t>(1u << below(8));
          break;
        case 1: {  // an interesting word in the header or the tables
          const std::size_t at = below(std::min(indexEnd, bytes.size()) / 4) * 4;
          if (at + 4 <= bytes.size())
            putInt32(bytes, at, kInteresting[below(std::size(kInteresting))]);
          break;
        }
        case 2: {  // an offset or a length pointing somewhere odd
          const std::size_t at = below(std::min(indexEnd, bytes.size()) / 4) * 4;
          if (at + 4 <= bytes.size())
            putInt32(bytes, at, static_cast<std::int32_t>(bytes.size() - below(64)));
          break;
        }
        default:  // cut short
          bytes.resize(below(bytes.size() + 1));
      }
    }
    return bytes;
  }

 private:
  std::uint32_t state_;
};

TEST(ZsnMutation, DamagedFilesAreRefusedOrLoadSafely) {
  TempFolder settings, content;
  setEnvironment("KORVAL_SETTINGS_DIR", settings.path().c_str());
  ScriptedMessages messages;

  tools::ZsnLibrary lib = smallLibrary();
  lib.categories[0].subcategories[0].samples.push_back(rampSample("m", 100.0f, 64, true, true));
  const std::vector<std::uint8_t> valid = tools::encodeZsn(lib);
  const std::size_t indexEnd = zsn::kHeaderSize + 3 * zsn::kCategoryRecordSize +
                               3 * zsn::kSubcategoryRecordSize + 6 * zsn::kSampleRecordSize;

  Mutator mutator(0xC0FFEEu);
  int opened = 0;
  int refused = 0;
  for (int round = 0; round < 1500; ++round) {
    const std::vector<std::uint8_t> bytes = mutator.mutate(valid, indexEnd);
    writeFile(content / "KORVAL-DEMO.zsn", bytes);
    auto parts = std::make_unique<ContentParts>();
    parts->contentLibrary().setFolder((std::string(content.path()) + "/").c_str());
    if (!parts->contentLibrary().open(0)) {
      ++refused;
      ASSERT_EQ(parts->contentLibrary().indexBlock(), nullptr) << "round " << round;
      continue;
    }
    ++opened;
    const ContentLibrary& l = parts->contentLibrary();
    const std::uint8_t* begin = l.indexBlock();
    const std::int64_t indexSize = zsn::indexSize(
        zsn::readInt32(&bytes[4]), zsn::readInt32(&bytes[8]), zsn::readInt32(&bytes[12]));
    const std::uint8_t* end = begin + indexSize;
    auto inside = [&](const void* p, std::size_t size) {
      const auto* q = static_cast<const std::uint8_t*>(p);
      return q >= begin && q + size <= end;
    };
    for (int c = 0; c < kCategorySlots; ++c) {
      ASSERT_TRUE(!l.category(c) || inside(l.category(c), 28)) << "round " << round;
      for (int s = 0; s < kSubcategoriesPerCategory; ++s) {
        ASSERT_TRUE(!l.subcategory(c, s) || inside(l.subcategory(c, s), 36));
        for (int i = 0; i < kSamplesPerSubcategory; ++i)
          ASSERT_TRUE(!l.sample(c, s, i) || inside(l.sample(c, s, i), 56));
      }
    }
    // Load every subcategory onto the preview pads; damaged sample records
    // must leave their pads silent, never read outside the block.
    for (int c = 0; c < kCategorySlots; ++c) {
      for (int s = 0; s < kSubcategoriesPerCategory; ++s) {
        if (!l.subcategory(c, s)) continue;
        parts->pads().loadSubcategory(c, s);
        // Touch the last word of every frame block: it must be inside.
        for (const SampleEntry& e : parts->sampleCache().entries()) {
          if (e.refCount == 0 || !e.data) continue;
          volatile std::int16_t last = e.data[e.channels() * e.channelStride() - 2];
          (void)last;
        }
      }
    }
  }
  // The stream has to exercise both outcomes to mean anything.
  EXPECT_GT(opened, 100);
  EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace korval::test
