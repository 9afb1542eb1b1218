/*
 * Holds the series under the measuring table: a tree data set whose values are in 1/1000 mm, the
 * table position and the insert state. Readings enter through PositionReceived. CurrentPosition
 * expresses them relative to an origin that MoveOrigin sets. AddBorder turns a position into a
 * ring width by subtracting LastBorder. Where that width goes depends on the direction
 * (BarkToPith), on whether early and late wood are measured, and on insert mode. NextBorder
 * predicts the next border's number, letter and year by the same rules. TakeOver and WriteTo
 * convert the values to and from the unit named in the header.
 */
#include "measure/MeasurementSeries.h"

#include <algorithm>

#include "base/Text.h"
#include "math/MathFunc.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

namespace vesk {

namespace {
struct TUnit {
  const char* Name;
  double Factor;
};
// A factor converts 1/1000 mm into the named unit. Example: 250 times 0.1 gives 25 in 1/100 mm.
const TUnit kUnits[] = {{"1/1000 mm", 1.0}, {"1/100 mm", 0.1}, {"1/10 mm", 0.01}, {"mm", 0.001}};

std::string WithoutBlanks(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}
}  // namespace

// An index outside 0 to 3 falls back to factor 1 (1/1000 mm) and an empty name.
double LengthUnitFactor(int32_t index) { return index >= 0 && index <= 3 ? kUnits[index].Factor : 1.0; }

std::string LengthUnitName(int32_t index) { return index >= 0 && index <= 3 ? kUnits[index].Name : ""; }

// The match ignores surrounding blanks and case, and ignores inner blanks when asked, so "1/100mm"
// matches index 1.
int32_t LengthUnitIndex(const std::string& name, bool ignoreInnerBlanks) {
  std::string n = trim(name);
  if (ignoreInnerBlanks) n = WithoutBlanks(n);
  for (int32_t i = 0; i <= 3; ++i) {
    std::string u = kUnits[i].Name;
    if (ignoreInnerBlanks) u = WithoutBlanks(u);
    if (iequals(n, u)) return i;
  }
  return -1;
}

int32_t DataSetUnitIndex(const std::string& name) {
  int32_t i = LengthUnitIndex(name, true);
  // A missing or unknown unit is read as 1/100 mm.
  return i < 0 ? 1 : i;
}

TMeasureSeriesOptions TMeasureSeriesOptions::FromPreferences() {
  const auto& m = Preferences().Measure;
  TMeasureSeriesOptions o;
  o.TableMovement = m.TableMovement;
  o.MeasurementDirection = m.MeasurementDirection;
  o.AutoAddFirstBorder = m.AutoAddFirstBorder;
  o.RingsPerBeep = m.RingsPerBeep;
  o.RingsPerBigBeep = m.RingsPerBigBeep;
  o.LengthUnit = m.LengthUnit;
  return o;
}

TMeasureBeep BeepFor(int32_t border, bool complete, int32_t small, int32_t big) {
  // The conditions guard the divisions: a count of 0 or less never beeps.
  if (((big > 0 && complete) || big == 1) && border % big == 0) return mbBigBeep;
  if (((small > 0 && complete) || small == 1) && border % small == 0) return mbBeep;
  return mbNone;
}

TMeasurementSeries::TMeasurementSeries() { Measurement.DataFormat = dstTree; }

bool TMeasurementSeries::EarlyLateWood() const { return IsEarlyLateWood(Measurement.Header); }

// An index out of range counts as complete. A ring with both parts is complete. So is the first
// ring (pith first) or the last ring (bark first) when the header says the series starts with
// latewood or ends with earlywood and the ring has that one part.
bool TMeasurementSeries::Complete(int32_t i) const {
  int32_t n = RingCount();
  if (i < 0 || i >= n) return true;
  const TDataValue& v = Measurement.Data[static_cast<size_t>(i)];
  if (v.Earlywood > 0 && v.Latewood > 0) return true;
  if (!BarkToPith()) return i == 0 && v.Latewood > 0 && StartsWithLatewood(Measurement.Header);
  return i == n - 1 && v.Earlywood > 0 && EndsWithEarlywood(Measurement.Header);
}

int32_t TMeasurementSeries::RingYear(int32_t i) const { return HeaderDateBegin(Measurement.Header) + i; }

// ---- Position ----

double TMeasurementSeries::CurrentPosition() const {
  if (SetToPositionNext) return PositionNext;
  // Example: abs 5000 with origin 3000 gives 2000 for movement 1 and -2000 otherwise. A value
  // still waiting for the first reading is returned as it is.
  return Options.TableMovement == 1 ? AbsPosition - OriginPosition : OriginPosition - AbsPosition;
}

// Picks the origin that makes CurrentPosition equal p.
void TMeasurementSeries::MoveOrigin(double p) {
  OriginPosition = Options.TableMovement == 1 ? AbsPosition - p : AbsPosition + p;
}

void TMeasurementSeries::SetCurrentPosition(double p) {
  if (PositionGood) {
    MoveOrigin(p);
  } else {
    PositionNext = p;
    // No reading has come yet, so the value waits until PositionReceived can set the origin.
    SetToPositionNext = true;
  }
}

bool TMeasurementSeries::PositionReceived(double absPosition) {
  // The first reading counts as a change even when it equals the old value.
  bool changed = absPosition != AbsPosition || !PositionGood;
  AbsPosition = absPosition;
  if (!PositionGood) {
    PositionGood = true;
    if (SetToPositionNext) {
      SetToPositionNext = false;
      MoveOrigin(PositionNext);
    }
  }
  return changed;
}

void TMeasurementSeries::TableMovementChanged(int32_t newMovement) {
  bool flipped = (Options.TableMovement == 1) != (newMovement == 1);
  Options.TableMovement = newMovement;
  // Mirrors the origin about AbsPosition so the current position stays the same. Example: abs 5000
  // with origin 3000 shows 2000 under movement 1; the origin becomes 7000, and 7000 - 5000 is
  // still 2000.
  if (flipped) OriginPosition = 2 * AbsPosition - OriginPosition;
}

double TMeasurementSeries::LastBorder() const {
  if (!FirstRing) return 0;
  const auto& d = Measurement.Data;
  int32_t n = RingCount();
  double sum = FirstPosition;
  // Without insert mode, the last border is FirstPosition plus every width.
  if (!Inserting()) {
    for (const auto& v : d) sum += static_cast<double>(v.Value);
    return sum;
  }
  int32_t i = InsertRingNumber;
  if (!BarkToPith()) {
    // When measuring from the pith, an insert at i lies after rings 0 to i-1. A half-measured ring
    // i also moves that border.
    for (int32_t k = 0; k < i; ++k) sum += static_cast<double>(d[static_cast<size_t>(k)].Value);
    if (EarlyLateWood() && !Complete(i)) sum += static_cast<double>(d[static_cast<size_t>(i)].Value);
  } else {
    // When measuring from the bark, rings i to n-1 lie between the first border and the insert
    // point.
    for (int32_t k = i; k < n; ++k) sum += static_cast<double>(d[static_cast<size_t>(k)].Value);
  }
  return sum;
}

TRingSpan TMeasurementSeries::RingSpan(int32_t i) const {
  int32_t n = RingCount();
  if (i < 0 || i >= n) return {};
  double start = FirstPosition;
  const auto& d = Measurement.Data;
  if (!BarkToPith()) {
    for (int32_t k = 0; k < i; ++k) start += static_cast<double>(d[static_cast<size_t>(k)].Value);
  } else {
    // From the bark, rings with a higher index lie nearer to FirstPosition. Example: widths 100,
    // 200 and 300 give ring 1 the span {300, 500}.
    for (int32_t k = n - 1; k > i; --k) start += static_cast<double>(d[static_cast<size_t>(k)].Value);
  }
  return {start, start + static_cast<double>(d[static_cast<size_t>(i)].Value)};
}

int32_t TMeasurementSeries::RingAtPosition(double x) const {
  int32_t n = RingCount();
  double start = FirstPosition;
  for (int32_t step = 0; step < n; ++step) {
    // Walks the rings in the order they lie on the table, starting at FirstPosition.
    int32_t i = BarkToPith() ? n - 1 - step : step;
    double end = start + static_cast<double>(Measurement.Data[static_cast<size_t>(i)].Value);
    // Both ends are inclusive, so a shared border belongs to the ring that is walked first.
    if (start <= x && x <= end) return i;
    start = end;
  }
  return -1;
}

std::vector<int64_t> TMeasurementSeries::LastWidths(size_t count) const {
  std::vector<int64_t> out;
  size_t n = Measurement.Data.size();
  for (size_t step = 0; step < n && out.size() < count; ++step) {
    // Returns the newest widths first: index 0 when measuring from the bark, the last index
    // otherwise.
    size_t i = BarkToPith() ? step : n - 1 - step;
    out.push_back(Measurement.Data[i].Value);
  }
  return out;
}

// ---- Editing ----

void TMeasurementSeries::UpdateHeaderLength() {
  // DateEnd stays fixed, so a new length moves DateBegin.
  SetLengthAndDateEnd(Measurement.Header, RingCount(), HeaderDateEnd(Measurement.Header));
}

TBorderResult TMeasurementSeries::AddBorder(double x) {
  TBorderResult r;
  auto& d = Measurement.Data;
  bool btp = BarkToPith();
  if (!FirstRing && Options.AutoAddFirstBorder) {
    // The origin is the first border.
    FirstRing = true;
    FirstPosition = 0;
    DefaultRing = -1;
  }
  if (!FirstRing) {
    FirstRing = true;
    FirstPosition = x;
    DefaultRing = -1;
    r.Complete = true;
    r.BorderNumber = 1;
  } else {
    // Example: last border 1200 and x 1450.4 give a width of 250. A width of zero or less leaves
    // r.Added false and changes nothing.
    int64_t width = Round(x - LastBorder());
    if (width <= 0) return r;
    int32_t n = RingCount();
    auto insertAt = [&](int32_t index, bool withInsertData) {
      TDataValue v;
      v.Count = 1;
      if (withInsertData) {
        v.Flags = InsertRingData.Flags;
        v.Comment = InsertRingData.Comment;
      }
      d.insert(d.begin() + index, v);
    };
    if (!EarlyLateWood()) {
      bool inserting = Inserting();
      // The ring goes to the insert point, to the front when measuring from the bark, or to the
      // end otherwise.
      int32_t index = inserting ? InsertRingNumber : btp ? 0 : n;
      insertAt(index, inserting);
      d[static_cast<size_t>(index)].Value = width;
      DefaultRing = index;
      InsertRingNumber = -1;
      r.Complete = true;
      // Border 1 is FirstPosition. Example: with 3 rings, appending at index 3 gives border 5, and
      // inserting at the front from the bark gives 3 - 0 + 2 = 5.
      r.BorderNumber = btp ? n - index + 2 : index + 2;
    } else {
      int32_t c;
      if (Inserting()) {
        int32_t i = InsertRingNumber;
        // A new ring is opened unless ring i is half measured and is being finished.
        if (Complete(i) || i == n) insertAt(i, true);
        c = i;
      } else if (btp) {
        if (Complete(0)) insertAt(0, false);
        c = 0;
      } else {
        c = n - 1;
        if (Complete(c)) {
          insertAt(n, false);
          c = n;
        }
      }
      TDataValue& v = d[static_cast<size_t>(c)];
      int32_t last = RingCount() - 1;
      bool latewood;
      // From the pith, a ring that already has earlywood takes latewood now. From the bark the
      // order is reversed, and a width counts as earlywood once latewood is there.
      if (!btp) latewood = (c == 0 && StartsWithLatewood(Measurement.Header)) || v.Earlywood != 0;
      else latewood = !((c == last && EndsWithEarlywood(Measurement.Header)) || v.Latewood != 0);
      (latewood ? v.Latewood : v.Earlywood) = width;
      v.Value = v.Earlywood + v.Latewood;
      DefaultRing = c;
      r.Complete = Complete(c);
      // Finishing a ring also ends insert mode. A half ring keeps it, so the second part lands in
      // the same ring.
      if (r.Complete) InsertRingNumber = -1;
      r.BorderNumber = btp ? RingCount() - c + 1 : c + 2;
    }
    UpdateHeaderLength();
  }
  r.Added = true;
  Measurement.Changed = true;
  r.Beep = BeepFor(r.BorderNumber, r.Complete, Options.RingsPerBeep, Options.RingsPerBigBeep);
  return r;
}

bool TMeasurementSeries::DeleteRing(int32_t i) {
  if (i < 0 || i >= RingCount()) return false;
  Measurement.Data.erase(Measurement.Data.begin() + i);
  UpdateHeaderLength();
  Measurement.Changed = true;
  InsertRingNumber = -1;
  // Keeps DefaultRing within range; it becomes -1 when the last ring goes.
  if (DefaultRing >= RingCount()) DefaultRing = RingCount() - 1;
  return true;
}

bool TMeasurementSeries::DeleteLastMeasurement() {
  if (!FirstRing) return false;
  // Only the first border is left, so it is removed.
  if (RingCount() == 0) {
    FirstRing = false;
    Measurement.Changed = true;
    InsertRingNumber = -1;
    return true;
  }
  // Removes the newest ring: the front when measuring from the bark, the end otherwise.
  return DeleteRing(BarkToPith() ? 0 : RingCount() - 1);
}

void TMeasurementSeries::ModifyRing(int32_t i) {
  if (i < 0 || i >= RingCount()) return;
  // The flags and comment are kept in InsertRingData, and AddBorder copies them into the ring
  // measured again at the same index.
  InsertRingData = Measurement.Data[static_cast<size_t>(i)];
  DeleteRing(i);
  InsertRingNumber = i;
}

void TMeasurementSeries::InsertRingEarlier(int32_t i) {
  if (i < 0 || i >= RingCount()) return;
  InsertRingData = TDataValue();
  InsertRingNumber = i;
}

void TMeasurementSeries::InsertRingLater(int32_t i) {
  if (i < 0 || i >= RingCount()) return;
  InsertRingData = TDataValue();
  InsertRingNumber = i + 1;
}

void TMeasurementSeries::SetRingYear(int32_t i, int32_t year) {
  if (i < 0 || i >= RingCount()) return;
  // Example: ring 3 set to 1950 gives DateBegin 1947.
  SetLengthAndDateBegin(Measurement.Header, RingCount(), year - i);
  Measurement.Changed = true;
}

void TMeasurementSeries::Start() {
  SetHeaderValue(Measurement.Header, "Unit", LengthUnitName(Options.LengthUnit));
  InsertRingNumber = -1;
}

TNextBorder TMeasurementSeries::NextBorder() const {
  const THeader& h = Measurement.Header;
  int32_t n = RingCount();
  bool btp = BarkToPith();
  int32_t first = HeaderDateBegin(h), last = HeaderDateEnd(h);
  TNextBorder r;
  if (!EarlyLateWood()) {
    r.Letter = 'R';
    if (!FirstRing) {
      r.Border = 1;
      r.Year = first;
      return r;
    }
    // Uses the same index and border arithmetic as AddBorder. With DateEnd fixed, the year is last
    // + k - n, so a ring appended from the pith gets DateEnd.
    int32_t k = Inserting() ? InsertRingNumber : btp ? 0 : n;
    r.Border = btp ? n - k + 2 : k + 2;
    r.Year = last + k - n;
    return r;
  }
  bool startsLW = StartsWithLatewood(h), endsEW = EndsWithEarlywood(h);
  if (!FirstRing) {
    r.Border = 1;
    r.Year = first;
    // The first border is followed by latewood when the ring next to it is measured from its
    // latewood side.
    r.Letter = (btp && endsEW) || (!btp && !startsLW) ? 'L' : 'E';
    return r;
  }
  if (!Inserting()) {
    r.Border = n + 1;
    if (!btp) {
      if (n == 0) {
        r.Letter = startsLW ? 'L' : 'E';
        if (startsLW) r.Border = 2;
      } else {
        r.Letter = Complete(n - 1) ? 'E' : 'L';
      }
      r.Year = last;
    } else {
      if (n == 0) {
        r.Letter = endsEW ? 'E' : 'L';
        if (endsEW) r.Border = 2;
      } else {
        r.Letter = Complete(0) ? 'L' : 'E';
      }
      // Going from the bark, years count down from DateEnd as the border number rises.
      r.Year = last - r.Border + 1;
    }
    return r;
  }
  int32_t i = InsertRingNumber;
  if (!btp) {
    if (i == 0 && startsLW) {
      r.Letter = 'L';
      r.Border = 2;
      r.Year = first - 1;
    } else {
      bool complete = Complete(i);
      r.Letter = complete ? 'E' : 'L';
      r.Border = complete ? i + 1 : i + 2;
      // From the pith, the year follows DateBegin: border 2 is the first ring.
      r.Year = first + r.Border - 2;
    }
  } else {
    if (i == n && endsEW) {
      r.Letter = 'E';
      r.Border = 2;
      r.Year = last;
    } else {
      r.Letter = Complete(i) ? 'L' : 'E';
      r.Border = n - i + 1;
      r.Year = last - r.Border + 1;
    }
  }
  return r;
}

// ---- Series in and out ----

void TMeasurementSeries::Clear() {
  Measurement = TDataSet();
  Measurement.DataFormat = dstTree;
  FirstRing = false;
  FirstPosition = 0;
  DefaultRing = -1;
  InsertRingNumber = -1;
  InsertRingData = TDataValue();
}

void TMeasurementSeries::NewSeries(const THeader& pattern) {
  Clear();
  Measurement.Header = pattern;
  Measurement.Keycode = GetHeaderValue(pattern, "KeyCode");
  SetHeaderInt(Measurement.Header, "Length", 0);
  // An empty series has DateBegin equal to DateEnd, so the first ring added keeps DateEnd.
  SetHeaderInt(Measurement.Header, "DateBegin", HeaderDateEnd(Measurement.Header));
}

void TMeasurementSeries::TakeOver(const TDataSet& ds) {
  Clear();
  Measurement.Header = ds.Header;
  Measurement.Keycode = ds.Keycode;
  Measurement.Filename = ds.Filename;
  Measurement.Selected = true;
  Measurement.Changed = false;
  // Converts to 1/1000 mm. Example: 25 in 1/100 mm is divided by 0.1 and becomes 250.
  double factor = LengthUnitFactor(DataSetUnitIndex(GetHeaderValue(ds.Header, "Unit")));
  for (const auto& src : ds.Data) {
    TDataValue v;
    v.Value = Round(static_cast<double>(src.Value) / factor);
    v.Earlywood = Round(static_cast<double>(src.Earlywood) / factor);
    v.Latewood = Round(static_cast<double>(src.Latewood) / factor);
    v.Count = 1;
    v.Flags = src.Flags;
    v.Comment = src.Comment;
    Measurement.Data.push_back(std::move(v));
  }
  if (!Measurement.Data.empty()) {
    // Loaded values start at origin 0, so LastBorder is their sum and the next border adds to it.
    FirstRing = true;
    FirstPosition = 0;
  }
}

void TMeasurementSeries::WriteTo(TDataSet& target) const {
  target.Selected = true;
  target.Changed = true;
  target.Filename = Measurement.Filename;
  target.Header = Measurement.Header;
  std::string keycode = GetHeaderValue(Measurement.Header, "KeyCode");
  target.Keycode = keycode;
  // The key code is taken from the header, not from Measurement.Keycode.
  SetHeaderValue(target.Header, "KeyCode", keycode);
  target.DataFormat = dstTree;
  SetLengthAndDateEnd(target.Header, RingCount(), HeaderDateEnd(Measurement.Header));
  target.Table.clear();
  // The unit is normalised, so a missing or unknown name is written out as 1/100 mm.
  int32_t unit = DataSetUnitIndex(GetHeaderValue(Measurement.Header, "Unit"));
  SetHeaderValue(target.Header, "Unit", LengthUnitName(unit));
  double factor = LengthUnitFactor(unit);
  target.Data.clear();
  for (const auto& src : Measurement.Data) {
    TDataValue v;
    v.Value = Round(static_cast<double>(src.Value) * factor);
    v.Earlywood = Round(static_cast<double>(src.Earlywood) * factor);
    v.Latewood = Round(static_cast<double>(src.Latewood) * factor);
    v.Count = 1;
    v.Flags = src.Flags;
    v.Comment = src.Comment;
    target.Data.push_back(std::move(v));
  }
}

PDataSet TMeasurementSeries::HandOver(PDataStack stack, PDataSet modified) {
  // With no rings and no target there is nothing to hand over. A target that is given receives
  // even an empty series.
  if (RingCount() == 0 && !modified) return nullptr;
  PDataSet target = modified;
  if (!target) {
    if (!stack) return nullptr;
    target = NewDataSet(stack, nullptr);
  }
  WriteTo(*target);
  if (stack && stack->Refresh) stack->Refresh();
  return target;
}

bool TMeasurementSeries::Save(const std::string& filename, bool yesToAll, const TSaveGrouped& saveGrouped) {
  TDataStack temporary;
  if (!HandOver(&temporary, nullptr)) return false;  // nothing measured, nothing to write
  int32_t written = saveGrouped ? saveGrouped(&temporary, filename, yesToAll) : 0;
  // The file name is kept and Changed is cleared only when at least one series was written.
  if (written <= 0) return false;
  Measurement.Filename = filename;
  Measurement.Changed = false;
  return true;
}

}  // namespace vesk
