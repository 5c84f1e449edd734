// Every value type the repository's operations take or return, for the files that build or read
// them (LibraryRepository.h only declares them, to stay cheap to include).
#pragma once

#include "LibraryCore/Artwork/ArtworkKey.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/ArtistSummary.h"
#include "LibraryCore/Browse/BrowseTagSummary.h"
#include "LibraryCore/Browse/LibraryPage.h"
#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Metadata/AlbumFolderMetadataConsensus.h"
#include "LibraryCore/Metadata/MetadataPatchApplyAuditContext.h"
#include "LibraryCore/Metadata/MetadataPatchItem.h"
#include "LibraryCore/Model/IndexingFailure.h"
#include "LibraryCore/Model/IndexingReadFailure.h"
#include "LibraryCore/Model/LibraryFolderRoot.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Model/TrackImportLineageLink.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/UpsertTracksBatchResult.h"
#include "LibraryCore/Tags/EmbeddedMetadataSnapshotStore.h"
