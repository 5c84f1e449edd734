// The "Metadata Review" window over the faulty demo library: the list after an analysis with a
// finding selected, a running scan (the compact progress over the sidebar), a duplicate finding's
// compared tracks, and the window before any analysis. For the screenshot tool; main thread.
#pragma once

class QWidget;

namespace kavro {

class KavroApp;

QWidget* showMetadataReview(KavroApp& app);
QWidget* showMetadataReviewScanning(KavroApp& app);
QWidget* showMetadataReviewDuplicates(KavroApp& app);
QWidget* showMetadataReviewEmpty(KavroApp& app);

} // namespace kavro
