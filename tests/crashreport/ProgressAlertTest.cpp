// The progress box's arithmetic: weighted areas make the bar's overall position; the areas' texts
// and the "all done" state; every step counts as the report's progress.
#include <gtest/gtest.h>

#include "crashreport/ReportProgress.h"
#include "crashreport/TIProgressAlert.h"

namespace {

TEST(ProgressAlert, WeightedAreasMakeTheBarsPosition) {
  auto box = CreateProgressAlert("Information");
  box->AddArea(1000, "first");
  box->AddArea(3000, "");
  EXPECT_EQ(box->LabelText(), "first");
  box->SetCurrentArea(1);
  EXPECT_EQ(box->LabelText(), "first");  // an empty text repeats the previous one
  const uint32_t before = ReportProgress();
  box->SetPosition(500);
  EXPECT_NE(ReportProgress(), before);
  EXPECT_EQ(box->BarPosition(), 625);
  box->SetCurrentArea(2);  // the number of areas: all done
  EXPECT_EQ(box->GetCurrentArea(), 1);
  EXPECT_EQ(box->BarPosition(), 1000);
  box->SetCurrentArea(5);  // beyond: ignored
  EXPECT_EQ(box->GetCurrentArea(), 1);
  box->ClearAreas();
  box->SetPosition(300);
  EXPECT_EQ(box->BarPosition(), 300);
}

TEST(ProgressAlert, WithoutAScreenTheBoxIsNeverShown) {
  auto box = CreateProgressAlert("Information");
  EXPECT_FALSE(box->Show(true));
  EXPECT_FALSE(box->IsShown());
  EXPECT_EQ(box->LabelText(), "Please wait...");
}

}  // namespace
