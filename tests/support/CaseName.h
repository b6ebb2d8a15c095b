#pragma once

#include <gtest/gtest.h>
#include <string>

// Names a parameterized test after its row's `name` field.
struct CaseName
{
    template <typename Row> std::string operator()(const ::testing::TestParamInfo<Row>& row) const
    {
        return row.param.name;
    }
};
