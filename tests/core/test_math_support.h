// Small builders for the catalogue tests: stacks of series with years, and reading them back.
#pragma once

#include <string>
#include <vector>

#include "math/VESKMathFunctions.h"
#include "model/VESKHeaderKeys.h"

namespace vesk::test {

inline PDataSet AddSeries(TDataStack& stack, const std::string& key, int32_t begin, std::vector<int64_t> values,
                          TDataSetFormat format = dstTree, int32_t count = 1) {
  PDataSet ds = NewDataSet(&stack, nullptr);
  SetKeyCode(ds, key);
  SetDataFormat(ds, format);
  for (int64_t v : values) {
    TDataValue d;
    d.Value = v;
    d.Count = count;
    ds->Data.push_back(d);
  }
  SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(values.size()), begin);
  return ds;
}

inline std::vector<int64_t> ValuesOfSet(const TDataSet& ds) {
  std::vector<int64_t> v;
  for (const auto& d : ds.Data) v.push_back(d.Value);
  return v;
}

inline TIntegerArray AllIndices(const TDataStack& stack) {
  TIntegerArray idx;
  for (int32_t i = 0; i < stack.DataSets.Count(); ++i) idx.push_back(i);
  return idx;
}

// Arguments for a run over all sets of one or two stacks into new result stacks.
inline TMathOperationArgs ArgsFor(int32_t mathID, TDataStack& s1, TOperationResult& result,
                                  TVESKMathFunctionParams* params = nullptr, TDataStack* s2 = nullptr) {
  TMathOperationArgs a;
  a.MathID = mathID;
  a.Source1 = &s1;
  a.Indices1 = AllIndices(s1);
  if (s2) {
    a.Source2 = s2;
    a.Indices2 = AllIndices(*s2);
  }
  a.Params = params;
  a.Result = &result;
  return a;
}

}  // namespace vesk::test
