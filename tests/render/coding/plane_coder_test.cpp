// The choice of plane coder: the fast coder by default, JBIG-KIT's encoder when
// KVX520_CODER=jbigkit; both give the plug-in the same coded plane.
#include <gtest/gtest.h>

#include <cstdlib>

#include "render/coding/plane_coder.h"
#include "render/coding/plane_coding.h"
#include "render/coding/plane_test_support.h"
#include "support/hex_dump.h"

namespace kvx::test {
namespace {

// Sets the variable for one scope and restores what was there.
class CoderVariable {
public:
    // The current value is saved first. A nullptr unsets the variable rather than setting it to an
    // empty text.
    explicit CoderVariable(const char* value) {
        if (const char* old = std::getenv(render::kPlaneCoderVariable)) saved_ = old;
        if (value != nullptr) {
            setenv(render::kPlaneCoderVariable, value, 1);
        } else {
            unsetenv(render::kPlaneCoderVariable);
        }
    }
    // The saved value is put back, or the variable is removed if there was none, so later tests
    // see the environment as it was.
    ~CoderVariable() {
        if (saved_) {
            setenv(render::kPlaneCoderVariable, saved_->c_str(), 1);
        } else {
            unsetenv(render::kPlaneCoderVariable);
        }
    }

private:
    std::optional<std::string> saved_;
};

TEST(PlaneCoder, FastUnlessJbigKitIsAskedFor) {
    struct Case {
        const char* value;
        render::PlaneCoder expected;
    };
    // Only the exact lowercase "jbigkit" selects JBIG-KIT. An empty value, other text or an
    // uppercase spelling keeps the fast coder.
    for (Case c : {Case{nullptr, render::PlaneCoder::Fast}, Case{"", render::PlaneCoder::Fast},
                   Case{"fast", render::PlaneCoder::Fast}, Case{"JBIGKIT", render::PlaneCoder::Fast},
                   Case{"jbigkit", render::PlaneCoder::JbigKit}}) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        CoderVariable variable(c.value);
        EXPECT_EQ(render::chosenPlaneCoder(), c.expected);
    }
}

TEST(PlaneCoder, BothCodersGiveTheSameBytes) {
    for (std::uint32_t width : {1u, 200u, 4970u}) {
        SCOPED_TRACE(width);
        auto plane = noisePlane(width, 300, width);
        // Each coder is given its own copy of the same plane.
        auto copy = plane;
        std::optional<std::vector<std::uint8_t>> fast, reference;
        {
            // Each variable lives only in its block, so the setting is restored before the other
            // coder runs.
            CoderVariable variable(nullptr);
            fast = render::codeJbig(plane.bits, width, 300);
        }
        {
            CoderVariable variable("jbigkit");
            reference = render::codeJbig(copy.bits, width, 300);
        }
        ASSERT_TRUE(fast);
        ASSERT_TRUE(reference);
        // The fast coder's output must match JBIG-KIT's byte for byte.
        KVX_EXPECT_BYTES_EQ(std::string(reference->begin(), reference->end()), std::string(fast->begin(), fast->end()));
    }
}

TEST(PlaneCoder, FastCoderRefusesShortRowsAndWritesNothing) {
    CoderVariable variable(nullptr);
    // A 64-pixel row takes 8 bytes, so 3 rows need 24; one byte is missing.
    std::vector<std::uint8_t> rows(8 * 3 - 1, 0);
    EXPECT_FALSE(render::codeJbig(rows, 64, 3));

    // Collects every appended byte and never reports a failure, so any output at all would show up
    // in bytes.
    struct Collect : render::CodedByteSink {
        std::vector<std::uint8_t> bytes;
        void append(const std::uint8_t* data, std::size_t size) noexcept override {
            bytes.insert(bytes.end(), data, data + size);
        }
        bool failed() const override { return false; }
    } sink;
    // Rows of a stride other than the rule's: the coder must not read past them.
    render::TonerPlane plane{rows.data(), 64, 3, 7};
    EXPECT_EQ(render::codePlane(plane, sink), render::CodeStatus::BadSize);
    EXPECT_TRUE(sink.bytes.empty());
}

}  // namespace
}  // namespace kvx::test
