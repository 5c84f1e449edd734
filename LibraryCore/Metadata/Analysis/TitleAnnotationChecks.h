// The rules that move credit and tempo annotations of a title into the canonical tags: a remix
// credit becomes the remixer (and a joint remix's performers the artists), a tempo stamp the bpm,
// and shorthand credit spellings their canonical forms. Pure (the current locale aside); any thread.
#pragma once

#include <QList>

#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"

namespace kavro::MetadataAnalysis {

// Each returns its findings sorted by id in text order.
QList<MetadataFinding> titleRemixerCreditFindings(const QList<Track>& tracks, const KindGate& allows);
QList<MetadataFinding> titleBPMAnnotationFindings(const QList<Track>& tracks, const KindGate& allows);
QList<MetadataFinding> titleCreditAbbreviationFindings(const QList<Track>& tracks, const KindGate& allows);

// The list trimmed, blanks dropped, has the length of the names and each entry folds to the name
// at its place.
bool artistsFoldEqual(const QStringList& stored, const QStringList& names);

} // namespace kavro::MetadataAnalysis
