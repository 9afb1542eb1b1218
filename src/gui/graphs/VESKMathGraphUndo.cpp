// Undo and redo of the math graph: every change of the curves before "Apply" is a step of the
// graph's history; "Apply" is a step on the data sets, kept by the graph and by the windows of
// the stacks it changed.
#include <QListWidget>
#include <qcustomplot.h>

#include "graphs/MathChart.h"
#include "graphs/VESKMathGraph.h"
#include "model/VESKHeaderKeys.h"
#include "widgets/EditHistory.h"
#include "widgets/GuiDialogs.h"

namespace vesk::gui {

void TfrmMathGraph::createHistory() {
  history_ = new TEditHistory(this);
  history_->Changed = [this](const TEditStep& step, bool) { afterUndo(step); };
  std::vector<PDataStack> held;
  for (PDataStack s : {model_.SampleStack, model_.ReferenceStack})
    if (s) held.push_back(s);
  history_->SetOwnLocks(held);
}

QString TfrmMathGraph::curveText(const char* key, const char* english) const {
  const int32_t i = model_.Selected;
  const std::string keycode =
      i >= 0 && i < static_cast<int32_t>(model_.Graph.size())
          ? GetHeaderValue(model_.Graph[static_cast<size_t>(i)].Header, "KeyCode")
          : std::string();
  return StepText(key, english, Q(keycode));
}

void TfrmMathGraph::record(TCurveEditRecorder& recorder) {
  std::unique_ptr<TCurveEdit> step = recorder.Finish();
  if (recording_) history_->Record(std::move(step));
}

void TfrmMathGraph::applyRecorded(bool all) {
  TStackEditRecorder recorder(S(all ? StepText("945", "apply all series changes")
                                    : StepText("944", "apply series changes")));
  for (size_t i = 0; i < model_.Graph.size(); ++i) {
    if (!all && static_cast<int32_t>(i) != model_.Selected) continue;
    const TGraphData& c = model_.Graph[i];
    recorder.WatchSet(c.DataType == gdtReference ? model_.ReferenceStack : model_.SampleStack, c.DataSet);
  }
  if (all)
    model_.ApplyAll();
  else
    model_.ApplySelected();
  refreshStacks();
  history_->Record(recorder.Finish());
}

void TfrmMathGraph::afterUndo(const TEditStep& step) {
  // A curve came back or went again: the chart's series and the lists follow the model.
  if (series_.size() != model_.Graph.size()) {
    for (QCPGraph* g : series_)
      if (g) chart_->removeGraph(g);
    series_.assign(model_.Graph.size(), nullptr);  // drawAll below makes those shown
    sampleList_->clear();
    referenceList_->clear();
    if (model_.GraphFunction == gfSamples || model_.GraphFunction == gfSampleReference)
      for (const TGraphData& c : model_.Graph)
        (c.DataType == gdtReference ? referenceList_ : sampleList_)->addItem(Q(GetKeyCode(c.DataSet)));
  }
  if (const auto* edit = dynamic_cast<const TCurveEdit*>(&step)) {
    for (int32_t i : edit->Curves()) model_.CurveValuesChanged(i);
    // The curve that changed is the one shown selected.
    const std::vector<int32_t> curves = edit->Curves();
    if (curves.size() == 1) model_.SelectCurve(curves.front());
  }
  drawAll();
  for (size_t i = 0; i < series_.size(); ++i) styleCurve(static_cast<int32_t>(i));
  drawMarks();
  drawAverage();
  adjustXAxis(false, false, true);
  adjustYAxis(false, false, true);
  updateStatus();
  updateDatingLine();
  replot();
}

}  // namespace vesk::gui
