// The notification area shared by the processes of a machine: buttons in the order they
// were added, toolbar indexes that move up after a deletion, texts read with a byte limit.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/base/codepage.h"
#include "platform/ui/notification_area.h"
#include "support/temp_machine_root.h"

namespace kvx::platform::ui {
namespace {

std::vector<int> iconIds(const TrayToolbar& toolbar) {
    std::vector<int> ids;
    for (std::size_t i = 0; i < toolbar.buttonCount(); ++i) ids.push_back(toolbar.button(i)->iconId);
    return ids;
}

TEST(NotificationArea, AMachineWithoutButtonsHasNoToolbarYet) {
    test::TempMachineRoot root;
    EXPECT_FALSE(TrayToolbar::find());
}

TEST(NotificationArea, ButtonsKeepTheirOrderAndDeletionMovesTheRestUp) {
    test::TempMachineRoot root;
    ASSERT_TRUE(addTrayButton(7, "Duorexa状态监视"));
    ASSERT_TRUE(addTrayButton(8, "volume"));
    ASSERT_TRUE(addTrayButton(9, "Duorexa Net状态监视"));

    auto toolbar = TrayToolbar::find();
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(iconIds(*toolbar), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(toolbar->button(0)->ownerPid, static_cast<int>(::getpid()));
    EXPECT_EQ(utf16ToUtf8(toolbar->button(2)->text), "Duorexa Net状态监视");

    EXPECT_TRUE(toolbar->deleteButton(1));
    EXPECT_EQ(iconIds(*toolbar), (std::vector<int>{7, 9}));
    EXPECT_FALSE(toolbar->deleteButton(2));
    // Another look at the machine sees the same.
    EXPECT_EQ(iconIds(*TrayToolbar::find()), (std::vector<int>{7, 9}));

    // A button deleted by someone else meanwhile cannot be deleted twice.
    auto stale = TrayToolbar::find();
    EXPECT_TRUE(toolbar->deleteButton(0));
    EXPECT_FALSE(stale->deleteButton(0));
    stale->repaint();
    EXPECT_EQ(iconIds(*stale), (std::vector<int>{9}));
}

TEST(NotificationArea, AddingAnIconAgainReplacesItsButtonAndRemovingTakesOnlyOurs) {
    test::TempMachineRoot root;
    ASSERT_TRUE(addTrayButton(7, "old tip"));
    ASSERT_TRUE(addTrayButton(7, "new tip"));
    auto toolbar = TrayToolbar::find();
    ASSERT_EQ(toolbar->buttonCount(), 1u);
    EXPECT_EQ(utf16ToUtf8(toolbar->button(0)->text), "new tip");

    removeTrayButton(8);  // not ours: nothing happens
    toolbar->repaint();
    EXPECT_EQ(toolbar->buttonCount(), 1u);
    removeTrayButton(7);
    toolbar->repaint();
    EXPECT_EQ(toolbar->buttonCount(), 0u);
}

TEST(NotificationArea, TextsAreReadInWholeUnitsUpToTheByteLimit) {
    test::TempMachineRoot root;
    const std::string longText(200, 'x');
    ASSERT_TRUE(addTrayButton(1, longText));
    ASSERT_TRUE(addTrayButton(2, "状态"));
    auto toolbar = TrayToolbar::find();
    EXPECT_EQ(toolbar->readText(0, 255), std::u16string(127, u'x'));
    EXPECT_EQ(toolbar->readText(1, 255), u"状态");
    EXPECT_EQ(toolbar->readText(1, 3), u"状");
    EXPECT_EQ(toolbar->readText(5, 255), u"");
}

}  // namespace
}  // namespace kvx::platform::ui
