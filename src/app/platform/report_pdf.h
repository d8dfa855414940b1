#pragma once

#include "core/foundation/report_document.h"

#include <QString>

class QPagedPaintDevice;

namespace tl7r::app {

// Lays the report out on the device's pages, A4 with margins unless the device says otherwise,
// and paints it with "Страница N из M" under each page. Works for a PDF file and for a printer
// alike; on the offscreen platform too. Returns the number of pages painted, 0 when the device
// could not be painted on.
int paintReport(const ReportDocument& document, QPagedPaintDevice& device);

struct PdfWriteResult {
    bool ok = false;
    int pages = 0;
    QString error; // the reason, with the file's name, when not ok
};

// Writes the report to a PDF file at path, A4, fonts embedded.
PdfWriteResult writeReportPdf(const ReportDocument& document, const QString& path);

} // namespace tl7r::app
