/*
 * Checks the catalogue of math operations. Entries are fetched by position with GetMathFunction
 * over 0 to MathFunctionCount - 1, and by operation id with FindMathFunction, and both lookups
 * must agree. Positions and ids outside the catalogue give a fallback entry named "Unknown".
 * Parameter blocks are reached by pointer, are shared between lookups, and are changed in place,
 * so a test that alters one restores it. List parameters keep their choices as one comma-separated
 * string, split with SplitListChoices.
 */
#include <gtest/gtest.h>

#include <set>

#include "math/VESKMathFunctions.h"

using namespace vesk;

TEST(MathCatalogue, TableLookupAndFallback) {
  std::set<int32_t> ids;
  int offered = 0;
  // Every position holds an entry with FormID 1 or 2. Each offered entry must have an id no other
  // offered entry uses, and looking up that id must return the same name, so the two lookups
  // agree.
  for (int32_t i = 0; i < MathFunctionCount; ++i) {
    auto e = GetMathFunction(i);
    EXPECT_TRUE(e.FormID == 1 || e.FormID == 2) << e.Name;
    if (!IsMathFunctionOffered(e)) continue;
    ++offered;
    EXPECT_TRUE(ids.insert(e.MathID).second) << "duplicate " << e.MathID;
    EXPECT_EQ(FindMathFunction(e.MathID).Name, e.Name);
  }
  // The last position holds id 1400, as the case table below also shows.
  EXPECT_EQ(GetMathFunction(MathFunctionCount - 1).Name, "One line header");
  EXPECT_EQ(offered, 83);  // the macro entry, "Polynom-Index" and "Self correlation test" are not offered

  // -1 and MathFunctionCount lie one step before and one step past the valid positions.
  for (int32_t bad : {-1, MathFunctionCount}) {
    auto f = GetMathFunction(bad);
    EXPECT_EQ(f.Name, "Unknown");
    EXPECT_EQ(f.MathID, -1);
    EXPECT_EQ(f.LockState, -1);
  }
  // An unknown id gives the fallback entry too, recognisable by its Category.
  EXPECT_EQ(FindMathFunction(4242).Category, "Unknown");
  EXPECT_EQ(FindMathFunction(-1).Category, "Unknown");

  // A Destinations value of 0, as for 702 and 1400, means the operation adds no result stack.
  struct Case {
    int32_t id;
    int32_t form, sources, destinations;
    const char* category;
    const char* name;
  } cases[] = {
      {0, 1, 1, 1, "Easy operations", "Reverse"},
      {2, 1, 2, 1, "Easy operations", "Concat"},
      {103, 1, 2, 1, "Arithmetic", "Divide"},
      {605, 1, 1, 1, "Indexation", "r(i) = scale * ((a(i)-t(i)) - (a(i-1)-t(i-1)))\u00b2 + offset"},
      {702, 1, 2, 0, "Correlations", "Crossdate check (Step 1)"},
      {800, 1, 1, 2, "Trend/regression", "Optimal trend"},
      {1501, 1, 1, 2, "Standardisation", "Modified negative exponential"},
      {1510, 1, 1, 2, "Standardisation", "Standard chronology"},
      {1001, 2, 1, 1, "Convert", "Convert 1/1000mm to 1/100mm"},
      {1104, 2, 2, 1, "Datatype transform", "Combine early and latewood series"},
      {1400, 2, 1, 0, "Quick report", "One line header"},
      {1523, 1, 1, 0, "Chronology statistics", "Segment correlation"},
  };
  for (const auto& c : cases) {
    auto e = FindMathFunction(c.id);
    EXPECT_EQ(e.FormID, c.form) << c.id;
    EXPECT_EQ(e.Sources, c.sources) << c.id;
    EXPECT_EQ(e.Destinations, c.destinations) << c.id;
    EXPECT_EQ(e.Category, c.category) << c.id;
    EXPECT_EQ(e.Name, c.name) << c.id;
  }
  EXPECT_EQ(FindMathFunction(607).Info,
            "r(i) = scale * (a(i)-t(i) - min(a-t)) / (max(a-t)-min(a-t)) + offset");
  // StackNames may be null, so it is checked before use; 800 names a second destination stack.
  ASSERT_NE(FindMathFunction(800).StackNames, nullptr);
  EXPECT_EQ(FindMathFunction(800).StackNames->DestinationStack2, "Destination residual stack");
  EXPECT_EQ(FindMathFunction(705).StackNames->DestinationStack1, "Destination Stack");
}

TEST(MathCatalogue, ParameterBlocks) {
  auto deriv = FindMathFunction(400).Params;
  ASSERT_NE(deriv, nullptr);
  // Has reports which parameters and lists a block uses; 400 uses Param1, Param5 and List2 but not
  // Param2 or List1.
  EXPECT_TRUE(deriv->Has(mpsParam1) && deriv->Has(mpsParam5) && deriv->Has(mpsList2));
  EXPECT_FALSE(deriv->Has(mpsParam2) || deriv->Has(mpsList1));
  EXPECT_EQ(deriv->Param4.Caption, "Scale factor:");
  EXPECT_EQ(deriv->List2.PreIndex, 1);

  auto stats = FindMathFunction(650).Params;
  EXPECT_TRUE(stats->Has(mpsList10));
  EXPECT_EQ(stats->List10.List, "Text,Tab");
  EXPECT_FALSE(stats->Has(mpsParam6));
  EXPECT_TRUE(FindMathFunction(651).Params->Has(mpsParam6));
  EXPECT_DOUBLE_EQ(FindMathFunction(652).Params->Param8.Value, 0.6);
  EXPECT_FALSE(FindMathFunction(653).Params->Has(mpsParam8));
  EXPECT_EQ(FindMathFunction(0).Params, nullptr);

  // Blocks live for the run and the two trend operations share theirs.
  auto optimal = FindMathFunction(800).Params;
  // 800 and 801 share one block, so they return the same pointer.
  EXPECT_EQ(optimal, FindMathFunction(801).Params);
  EXPECT_FALSE(optimal->Has(mpsParam10));
  auto crop = FindMathFunction(512).Params;
  crop->Param2.Value = 7;
  EXPECT_DOUBLE_EQ(FindMathFunction(512).Params->Param2.Value, 7);
  crop->Param2.Value = 50;
}

TEST(MathCatalogue, ListChoices) {
  struct Case {
    const char* text;
    std::vector<std::string> choices;
  } cases[] = {
      {"Mean,Constant", {"Mean", "Constant"}},
      {"\"from begin\",\"from end\"", {"from begin", "from end"}},
      {"Glk,\"T-Value BP\",All", {"Glk", "T-Value BP", "All"}},
      {"Linear", {"Linear"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitListChoices(c.text), c.choices) << c.text;
  // The list of 654 splits into 13 choices, the last of which is "All".
  auto running = SplitListChoices(FindMathFunction(654).Params->List1.List);
  ASSERT_EQ(running.size(), 13u);
  EXPECT_EQ(running[running.size() - 1], "All");
  EXPECT_EQ(running[5], "Autocorrelation");
}
