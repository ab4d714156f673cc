// When a filling is reported: inside the filling call or from the queue.
#include "listbox.h"

namespace qzselslb {

namespace {
bool g_inside = false;
}  // namespace

bool FillingReportedInside() { return g_inside; }

void ReportFillingInside(bool inside) { g_inside = inside; }

}  // namespace qzselslb
