// The pages of the graph module: how many bands fit on a page, the split of the series over
// pages, and the reference stack chosen at opening.
#include <qcustomplot.h>

#include <QFontMetrics>

#include "graphs/VESKGraphModule.h"
#include "widgets/GuiDialogs.h"

namespace vesk::gui {

PDataStack PreselectedReferences(const std::vector<PDataStack>& stacks, PDataStack samples) {
  auto hasSelected = [](PDataStack s) {
    for (PDataSet ds : s->DataSets)
      if (ds->Selected) return true;
    return false;
  };
  for (PDataStack s : stacks)
    if (s != samples && s->StackType == dsttReferences && hasSelected(s)) return s;
  for (PDataStack s : stacks)
    if (s != samples && hasSelected(s)) return s;
  return nullptr;
}

bool TfrmVESKGraphModule::automaticPaging() const { return graphType_ == 0 && !ChartPrefs.PageFixedNumber; }

int TfrmVESKGraphModule::automaticBandsPerPage() const {
  const QFontMetrics axis(axisFont_);
  // A band shows its value axis with a few labels and its turned title; its year axes above
  // and below (ticks without labels) take some more.
  const int minimumBand = std::max(60, 4 * axis.height()) + 30;
  int titles = 0;
  for (const char* name : {"GraphTitle", "GraphSubtitle"})
    if (!text(name).isEmpty())
      if (auto* holder = qobject_cast<QLabel*>(OptionControl(QString(name) + "Font")))
        titles += QFontMetrics(holder->font()).height() + 4;
  const int height = chart_->height();
  const int spacing = std::max(2, height * 2 / 100);
  // Margins and the tick labels of the year axes above and below the bands.
  const int usable = height - 20 - titles - 2 * (axis.height() + 10);
  return std::max(1, (usable + spacing) / (minimumBand + spacing));
}

void TfrmVESKGraphModule::layoutPages() {
  const int ns = static_cast<int>(sampleSets_.size()), nr = static_cast<int>(referenceSets_.size());
  autoBandsPerPage_ = 0;
  if (graphType_ == 1 || graphType_ == 3) {
    pages_ = LayoutPages(ns, nr, false, 0, false);
  } else if (automaticPaging()) {
    // The first series of the page shown stays in view when the split changes.
    int firstShown = 0;
    if (page_ >= 1 && page_ <= PageCount()) {
      const TGraphPage& shown = pages_[static_cast<size_t>(page_ - 1)];
      firstShown = !shown.Samples.empty() ? shown.Samples.front() : ns + (shown.References.empty() ? 0 : shown.References.front());
    }
    autoBandsPerPage_ = automaticBandsPerPage();
    pages_ = LayoutPages(ns, nr, ns + nr > autoBandsPerPage_, autoBandsPerPage_, false);
    page_ = 1 + firstShown / std::max(autoBandsPerPage_, 1);
  } else {
    pages_ = LayoutPages(ns, nr, ChartPrefs.PageFixedNumber, ChartPrefs.PageNumber, ChartPrefs.PageAlwaysReference);
  }
  pageBar_->blockSignals(true);
  pageBar_->setRange(1, PageCount());
  pageBar_->blockSignals(false);
  page_ = std::clamp(page_, 1, PageCount());
  pageBar_->blockSignals(true);
  pageBar_->setValue(page_);
  pageBar_->blockSignals(false);
  pageLabel_->setText(QString("%1/%2").arg(page_).arg(PageCount()));
}

}  // namespace vesk::gui
