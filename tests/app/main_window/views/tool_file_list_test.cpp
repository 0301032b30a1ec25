// The tool list's item model, checked by Qt's own model tester through every
// change the list makes to it.
#include "app/main_window/views/tool_file_list.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <string>
#include <vector>

namespace vandrel {
namespace {

ToolRow rowNamed(const std::string& id, const std::string& name) {
    ToolRow row;
    row.id = id;
    row.url = std::filesystem::path("/tmp") / name;
    return row;
}

ToolRow withThumbnail(ToolRow row) {
    row.thumbnail = Image::make(2, 2, std::vector<std::uint8_t>(16, 255));
    return row;
}

TEST(ToolRowsModel, KeepsQtsModelRulesThroughEveryChange) {
    ToolRowsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const ToolRow a = rowNamed("a", "one.jpg");
    const ToolRow b = rowNamed("b", "two.png");
    const ToolRow c = rowNamed("c", "three.pdf");

    const std::vector<std::vector<ToolRow>> steps = {
        {a, b},                    // first rows
        {a, b},                    // the same rows again
        {a, withThumbnail(b)},     // a row gains a thumbnail
        {withThumbnail(b), a},     // a new order
        {withThumbnail(b), a, c},  // a row added
        {c},                       // rows removed
        {},                        // emptied
    };
    for (const std::vector<ToolRow>& rows : steps) {
        model.setRows(rows);
        ASSERT_EQ(model.rowCount(), static_cast<int>(rows.size()));
        for (int at = 0; at < model.rowCount(); ++at) {
            EXPECT_EQ(model.data(model.index(at), Qt::DisplayRole).toString().toStdString(), rows[at].name());
            EXPECT_EQ(model.picture(at).isNull(), !rows[at].thumbnail.has_value());
        }
    }
}

}  // namespace
}  // namespace vandrel
