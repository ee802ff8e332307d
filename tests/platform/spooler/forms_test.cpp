/*
 * Checks the spooler's form list: built-in forms come first, then user forms in the order added,
 * and every printer handle of the machine root sees the same list. Adding enforces name rules,
 * deleting matches names without regard to case and leaves built-ins alone, and calls on handles
 * that are not open printers fail.
 */
#include <gtest/gtest.h>

#include "platform/spooler/forms.h"
#include "support/temp_machine_root.h"

namespace kvx::platform::spooler {
namespace {

// Builds a form whose printable area is the whole page, so calls differ only in name and size.
FormInfo1 form(std::u16string name, LONG width, LONG length) {
    FormInfo1 f;
    f.name = std::move(name);
    f.size = {width, length};
    f.imageableArea = {0, 0, width, length};
    return f;
}

TEST(SpoolerForms, UserFormsFollowTheBuiltInOnesInTheOrderAdded) {
    test::TempMachineRoot root;
    auto printer = Printer::open(u"Duorexa");
    ASSERT_NE(printer, nullptr);
    const auto before = enumForms(printer->handle());
    ASSERT_TRUE(before.has_value());
    for (const auto& f : *before) EXPECT_EQ(f.flags, FORM_BUILTIN);

    ASSERT_TRUE(addForm(printer->handle(), form(u"收据", 80000, 150000)));
    ASSERT_TRUE(addForm(printer->handle(), form(u"Card", 90000, 50000)));
    // A name clashes case-insensitively with user and built-in forms alike; an empty name and a
    // name with a tab are also refused.
    EXPECT_FALSE(addForm(printer->handle(), form(u"card", 1, 1)));  // taken, whatever the case
    EXPECT_FALSE(addForm(printer->handle(), form(u"a4", 1, 1)));    // a built-in name
    EXPECT_FALSE(addForm(printer->handle(), form(u"", 1, 1)));
    EXPECT_FALSE(addForm(printer->handle(), form(u"tab\there", 1, 1)));

    // Another printer handle of the same machine sees the same forms.
    auto other = Printer::open(u"Duorexa Net");
    const auto after = enumForms(other->handle());
    ASSERT_TRUE(after.has_value());
    ASSERT_EQ(after->size(), before->size() + 2);
    // The first user form sits right after the built-ins, and the second follows it.
    const auto& first = (*after)[before->size()];
    EXPECT_EQ(first.flags, FORM_USER);
    EXPECT_EQ(first.name, u"收据");
    EXPECT_EQ(first.size.cx, 80000);
    EXPECT_EQ(first.size.cy, 150000);
    EXPECT_EQ((*after)[before->size() + 1].name, u"Card");

    EXPECT_TRUE(deleteForm(printer->handle(), u"CARD"));
    // A built-in form cannot be deleted; only Card went, so one user form remains.
    EXPECT_FALSE(deleteForm(printer->handle(), u"A4"));
    EXPECT_EQ(enumForms(printer->handle())->size(), before->size() + 1);
}

TEST(SpoolerForms, BadHandlesAreRefused) {
    test::TempMachineRoot root;
    int notAPrinter = 0;
    EXPECT_FALSE(enumForms(nullptr).has_value());
    // A pointer that is not a printer handle is refused.
    EXPECT_FALSE(enumForms(&notAPrinter).has_value());
    EXPECT_FALSE(addForm(nullptr, form(u"X", 1, 1)));
    EXPECT_EQ(Printer::open(u""), nullptr);
}

}  // namespace
}  // namespace kvx::platform::spooler
