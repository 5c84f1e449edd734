# The longest tests start first: CTest runs them in descending COST, so none is left running on its
# own at the end of a run. A run's own measured times (Testing/Temporary/CTestCostData.txt) take
# over from these; they matter to a first run, as ./test on a fresh clone makes. Seconds on a quiet
# machine; a name no longer in the suite is ignored.
foreach(entry IN ITEMS
        SongsSurfaceTest.GeneratedLibraryTitlesPagesToTheEndAndPlaysFromADoubleClickedRow=4
        LibrarySearch.GroupedListsEqualTheLiteralQueries=3
        LibraryModelIndexingTest.ATwoThousandTrackFolderGetsItsDeferredConsensusAfterIndexing=3
        LibraryIndexerTagged.IndexesAFolderInTwoBatchesWithOneFailureAndARerunChangesNothing=4
        LibraryIndexerTagged.CancellingMidRunKeepsWholeBatchesAndTheNextRunCompletes=4
        LibraryModelIndexingTest.RescanNamesAFolderRenamedAwayAndOneReplacedByAFileAndKeepsTheirTracks=4
        LibraryModelIndexingTest.LiveRefreshRunsEveryHalfSecondWhileReportsKeepComing=4
        LibraryModelIndexingTest.AMovedFolderShowsMissingAndIsLocatedAtItsNewPlaceWithItsPlaysAndRatings=3
        LibraryModelIndexingTest.ARunRedetectsConsensusIssuesOfItsOwnFolderAndKeepsTheOthers=3
        LibraryModelIndexingTest.ASecondFirstFolderQuestionAnswersTheEarlierAddNo=3
        IndexingUiTest.FolderDroppedFromAFileManagerIsAddedAndKavroOwnDragIsRefused=3
        IndexingUiTest.PickerAfterTheFirstFolderQuestionAddsAndIndexesTheTypedFolder=3
        QueuePlayer.PlaysEveryFormatSampleForSampleAsFfmpegDecodesIt=3
        ParametricEQProcessor.NoiseThroughEveryShapeAndSlopeMatchesSox=8
        QueuePlayer.EndOfAnItemAdvancesWithoutAGapOrPauses=3
        QueuePlayer.ConvertsMonoAnd48kHzToTheOutputFormat=3
        PlaybackEngineAudio.PlayTrackRendersEveryFormatAsFfmpegDecodesIt=3
        PlaybackEngineQueueEditingAudio.EditsAroundThePlayingTrackNeitherCutNorRestartIt=3
        PlaybackEngineGapless.TwoHalvesOfAToneRenderBackToBackSampleForSample=3
        ArtworkExtraction.CoverFilesThatDoNotDecodeGiveWayToTheNext=3
        ArtworkCacheTest.ACoverNewerThanTheCachedFileIsExtractedAgain=3
        ReadOnlyTagStream.EveryFormatReadsAsThroughTagLibsOwnStream=3
        AudioDecoder.SeeksToTheExactFrame=3)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 name)
  list(GET pair 1 cost)
  set_tests_properties("${name}" PROPERTIES COST ${cost})
endforeach()
