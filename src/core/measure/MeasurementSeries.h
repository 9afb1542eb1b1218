// Editing a series while it is measured: the table position model, ring borders becoming ring
// widths (or earlywood and latewood widths), deleting and inserting rings, the next border and
// year, and moving a series into and out of the measuring window. No window and no device here:
// the measuring window feeds positions and commands in and shows what comes out.
//
// While a series is measured its values are integers in 1/1000 mm; every position and width
// below is in 1/1000 mm too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/VESKDataTypes.h"

namespace vesk {

// ---- Length units ----
// Index 0 "1/1000 mm", 1 "1/100 mm", 2 "1/10 mm", 3 "mm"; the factor converts 1/1000 mm into
// the unit. Outside 0..3: factor 1.0 and an empty name.
double LengthUnitFactor(int32_t index);
std::string LengthUnitName(int32_t index);
// Case-insensitive after trimming; ignoreInnerBlanks also matches "1/100mm". -1 when unknown.
int32_t LengthUnitIndex(const std::string& name, bool ignoreInnerBlanks = false);
// The unit a data set's values are in, for converting them: index 1 when not recognised.
int32_t DataSetUnitIndex(const std::string& name);

// ---- The settings the editing reads (the Measure section) ----
struct TMeasureSeriesOptions {
  int32_t TableMovement = 0;         // 0 "right to left <<<", 1 "left to right >>>" (2 acts as 0)
  int32_t MeasurementDirection = 0;  // 0 pith to bark, 1 bark to pith
  bool AutoAddFirstBorder = false;
  int32_t RingsPerBeep = 1;
  int32_t RingsPerBigBeep = 10;
  int32_t LengthUnit = 1;
  static TMeasureSeriesOptions FromPreferences();
};

// The sound the window plays after a border.
enum TMeasureBeep { mbNone, mbBeep, mbBigBeep };

struct TBorderResult {
  bool Added = false;
  bool Complete = false;     // the border completes a ring
  int32_t BorderNumber = 0;  // 1 = the first border
  TMeasureBeep Beep = mbNone;
};

// The "Next border" and "Next year" panels.
struct TNextBorder {
  int32_t Border = 0;
  int32_t Year = 0;
  char Letter = 'R';  // R ring-width border, E end of an earlywood part, L end of a latewood part
};

struct TRingSpan {
  double Start = 0, End = 0;
};

// Which sound a border gets.
TMeasureBeep BeepFor(int32_t borderNumber, bool complete, int32_t ringsPerBeep, int32_t ringsPerBigBeep);

class TMeasurementSeries {
 public:
  TMeasurementSeries();

  TDataSet Measurement;  // the working series
  bool FirstRing = false;
  double FirstPosition = 0;
  int32_t DefaultRing = -1;
  int32_t InsertRingNumber = -1;
  TDataValue InsertRingData;
  double OriginPosition = 0;
  double AbsPosition = 0;
  bool PositionGood = false;
  bool SetToPositionNext = false;
  double PositionNext = 0;
  TMeasureSeriesOptions Options;

  int32_t RingCount() const { return static_cast<int32_t>(Measurement.Data.size()); }
  bool BarkToPith() const { return Options.MeasurementDirection == 1; }
  bool EarlyLateWood() const;
  bool Inserting() const { return InsertRingNumber >= 0 && InsertRingNumber <= RingCount(); }
  // Both parts of ring i are measured (an index outside the series counts as complete).
  bool Complete(int32_t i) const;
  int32_t RingYear(int32_t i) const;

  // ---- Position ----
  double CurrentPosition() const;
  // Moves the origin so that the displayed position is p.
  void MoveOrigin(double p);
  // Before the first reading the position waits in PositionNext.
  void SetCurrentPosition(double p);
  // A reading of the device (absolute, 1/1000 mm); the first one applies a waiting position.
  // True when the position changed.
  bool PositionReceived(double absPosition);
  // The sample movement setting changed: keep the displayed position.
  void TableMovementChanged(int32_t newMovement);
  double LastBorder() const;
  TRingSpan RingSpan(int32_t i) const;
  int32_t RingAtPosition(double x) const;  // -1 when no ring spans x
  // Widths of the most recently measured rings first.
  std::vector<int64_t> LastWidths(size_t count = 40) const;

  // ---- Editing ----
  TBorderResult AddBorder(double x);
  // True when something was deleted (the window plays the delete sound).
  bool DeleteLastMeasurement();
  bool DeleteRing(int32_t i);
  void ModifyRing(int32_t i);
  void InsertRingEarlier(int32_t i);
  void InsertRingLater(int32_t i);
  void SetRingYear(int32_t i, int32_t year);
  // Start and stop of a measurement; Start writes the unit of the Measure settings.
  void Start();
  void Stop() { InsertRingNumber = -1; }
  TNextBorder NextBorder() const;

  // ---- Series in and out ----
  // An empty series from the header pattern of the settings.
  void NewSeries(const THeader& pattern);
  // Converts a stored data set into the working series.
  void TakeOver(const TDataSet& ds);
  // Writes the working series into a data set in its own unit.
  void WriteTo(TDataSet& target) const;
  // When the series has rings or `modified` is set: writes it into `modified`, or else into a
  // new data set at the end of the stack, and calls the stack's Refresh. Returns the target.
  PDataSet HandOver(PDataStack stack, PDataSet modified);
  // Stand-alone saving: hands the series over into a temporary stack and lets `saveGrouped`
  // write it (the Heidelberg save of the format layer; returns the number of data sets
  // written). On success the series takes the file name and is no longer changed.
  using TSaveGrouped = std::function<int32_t(PDataStack stack, const std::string& filename, bool yesToAll)>;
  bool Save(const std::string& filename, bool yesToAll, const TSaveGrouped& saveGrouped);

 private:
  void Clear();
  void UpdateHeaderLength();
};

}  // namespace vesk
