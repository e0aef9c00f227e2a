# The test programs of the Windows build, run under Wine (scripts/wine-env.sh).
# Each folder's program as on Linux, less what needs POSIX or a Linux tool:
#   LINUX_ONLY_SOURCES  files that use POSIX calls throughout (FIFOs, symbolic links,
#                       rlimits, fork, POSIX shared memory) or the independent
#                       references that exist on Linux only (libebur128);
#   LINUX_ONLY_TESTS    test cases (gtest patterns) that read their results back with
#                       Linux programs (python3, xmllint, lua, sox, fluidsynth), or test
#                       the Linux rules themselves (the locale variables, the XDG
#                       folders, the Linux bank search places);
#   WINE_PENDING_TESTS  cases that fail under Wine today, to be mended (see the list).
# The run has a virtual display (scripts/test.sh): the editor's tests need the prefix's
# desktop to have one.
# The programs under Xvfb, the sanitizer programs and the benchmarks are Linux-only.
function(tessaran_windows_test name)
    cmake_parse_arguments(W "" "SUPPORT;FOLDER;RESOURCE_LOCK" "LIBS;SOURCES;LINUX_ONLY_SOURCES;LINUX_ONLY_TESTS;WINE_PENDING_TESTS" ${ARGN})
    list(APPEND W_LINUX_ONLY_TESTS ${W_WINE_PENDING_TESTS})
    if(NOT W_SOURCES)
        file(GLOB W_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${W_FOLDER}/*.cpp)
    endif()
    foreach(excluded IN LISTS W_LINUX_ONLY_SOURCES)
        list(REMOVE_ITEM W_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    endforeach()
    tessaran_test_program(${name} SUPPORT ${W_SUPPORT} LIBS ${W_LIBS} SOURCES ${W_SOURCES})
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support/windows)
    set(filter "*")
    if(W_LINUX_ONLY_TESTS)
        list(JOIN W_LINUX_ONLY_TESTS ":" excluded)
        set(filter "*-${excluded}")
    endif()
    set(properties TIMEOUT 600)
    if(W_RESOURCE_LOCK)
        list(APPEND properties RESOURCE_LOCK ${W_RESOURCE_LOCK})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
        TEST_FILTER "${filter}" TEST_PREFIX "windows." PROPERTIES ${properties})
endfunction()

tessaran_windows_test(tessaran_engine_tests SUPPORT plain FOLDER engine LIBS tessaran_engine
    LINUX_ONLY_TESTS MelodyNetworks.TrainingToolIsReproducible
        MelodyNetworks.ForwardPassesMatchTheTrainingToolsOwn)

tessaran_windows_test(tessaran_platform_tests SUPPORT plain FOLDER platform LIBS tessaran_platform
    LINUX_ONLY_SOURCES platform/PlatformTest.cpp)
# Safe replacement on a full disk: the file-size limit of the shell (8 KiB; SIGXFSZ ignored)
# is inherited by the Wine process, whose writes beyond it then fail.
add_test(NAME windows.safe_write_on_a_full_disk
    COMMAND sh -c "trap '' XFSZ; ulimit -f 8; TESSARAN_FILE_SIZE_LIMITED=1 exec \"$0\" \"$1\" --gtest_filter=PlatformWindowsFullDisk.*"
            ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:tessaran_platform_tests>)
set_tests_properties(windows.safe_write_on_a_full_disk PROPERTIES TIMEOUT 120)

tessaran_windows_test(tessaran_export_tests SUPPORT juce FOLDER export LIBS tessaran_export tessaran_translation
    LINUX_ONLY_TESTS MidiFileWriter.PlainScoreOf36ListsReadByMido MidiFileWriter.FailedWritesLeaveTheOldFile
        MidiFileWriter.TimesBeyondTheFormatAreRefusedNotWritten
    LINUX_ONLY_TESTS AudioRender.OutputIsASixteenBitStereoWavWithTitleAndComment
        AudioRender.ARenderIntoASymbolicLinkReplacesTheLinkedFile
        DawProjectFiles.GoldenFilesOfTheEmptyAndTheMixedPlan
        DawProjectFiles.HostileTrackNamesStayNamesInTheScriptAndFieldsInTheCsv
        DawProjectFiles.WritesTheThreeFilesBesideTheMidiAndNamesTheOneThatFailed
        MidiExports.WholeWorkInPlanModeReadByMido
        MidiExports.SinglePartsReadByMido
        MidiExports.BaseMelodyReadByMido
        DawProjectFiles.ScriptRunsUnderLua* *Python*)

tessaran_windows_test(tessaran_sampler_tests SUPPORT juce FOLDER sampler LIBS tessaran_sampler
    LINUX_ONLY_SOURCES sampler/DescargaBancosTest.cpp sampler/SfzBankTest.cpp
    LINUX_ONLY_TESTS DefaultBank.SearchOrder DefaultBank.CandidateFoldersKeepTheirOrder
        MultiSampler.BankLoadRefusals MultiSampler.CompressedBanksAreRefusedInTheUsersLanguage
        MultiSampler.HostileMappingFilesGiveNoMapping SF2File.CorruptFilesGiveTheirErrorTexts
        MultiSampler.ProgramChangesChooseThePresetOfTheSelectedBank
        SF2File.RealBanksListEveryPresetAsAnIndependentReaderDoes SF2File.CompressedBanksAreRefusedWhateverTheirName
        FluidsynthPeer.*)

tessaran_windows_test(tessaran_translation_tests SUPPORT juce FOLDER translation LIBS tessaran_translation
    LINUX_ONLY_TESTS TranslationTest.AutoFollowsTheLocaleVariablesInPriorityOrder
        TranslationTest.ApplicationDataFolderFollowsXdgConfigHome TranslationTest.StoredLanguageSetsTheFlag)

tessaran_windows_test(tessaran_processor_tests SUPPORT juce FOLDER processor LIBS tessaran_processor tessaran_editor
    LINUX_ONLY_SOURCES processor/HostileInputTest.cpp
    WINE_PENDING_TESTS BankDownload.APlayerOnTheReplacedFolderLoadsTheNewVersionAtOnce
    LINUX_ONLY_TESTS
        ProjectState.StoredBankPathIsOpenedOnlyWhenItIsABank
        ProcessorDawFiles.ProjectFilesBesideTheExportedMidiFollowThePlan ProcessorDawFiles.LoadMessagesForFilesThatChangeNothing
        MelodyImport.*
        ProjectFiles.WrittenFileIsWellFormedXmlThatReadsBackTheSame
        ProjectFiles.FailedSaveReturnsFalseAndLeavesTheOldFileUntouched ProjectFiles.LoadRefusesAnythingButAProjectDocument
        Recipes.FileRoundTripIsWellFormedOrderedAndStable Recipes.SafeWriteFailsWithoutTouchingTheOldFile
        Recipes.ProcessorSaveIntoAnUnwritablePlaceReturnsFalse
        ProcessorRender.WritesAStereoSixteenBitFileOfThePieceAndItsTail
        ProcessorRender.AStopInAnyStageLeavesTheTargetAsItWasOrTheFinishedFile
        ProcessorRender.ALongFullScoreWithoutAudioBlocksIsTheBlockDrivenRender
        ProcessorRender.AWriteThatFailsKeepsTheOlderFileAndSaysSo
        GenerationFinishing.EndToEndForSeveralStyles
        ProcessorExport.OrquestaMidiHoldsTheConductorAndTheTracksOfThePlan
        ProcessorExport.APartAloneAndTheBaseMelodyGoIntoTheirOwnFiles)

# The block alone. The balance programs with the processor play the meter side in
# forked processes: Linux-only; the block between two processes is tested by the
# platform program and by the plug-in host program below.
tessaran_windows_test(tessaran_balance_block_tests SUPPORT juce FOLDER balance
    LIBS tessaran_medidores_block tessaran_platform tessaran_juce
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/balance/MedidoresBlockTest.cpp
    RESOURCE_LOCK ${TESSARAN_BLOCK_LOCK}
    LINUX_ONLY_TESTS MedidoresBlock.NewBlockIsZeroWithMagicAndReopens MedidoresBlock.RefusesForeignMagicSizeAndPermissions
        MedidoresBlock.TwoProcessesClaimDistinctSlotsAndRelease)

tessaran_windows_test(tessaran_meter_tests SUPPORT juce FOLDER meter
    LIBS tessaran_meter tessaran_engine
    LINUX_ONLY_SOURCES meter/LoudnessAnalysisTest.cpp meter/MedidorProcessorTest.cpp
    RESOURCE_LOCK ${TESSARAN_BLOCK_LOCK}
    LINUX_ONLY_TESTS CorrectionEq.DesignsMatchSoxOnTheSameSines)
target_compile_definitions(tessaran_meter_tests PRIVATE TESSARAN_ARTEFACTS="${CMAKE_BINARY_DIR}/artefacts/meter")

file(GLOB TESSARAN_EDITOR_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/editor/*.cpp)
tessaran_windows_test(tessaran_editor_tests SUPPORT juce FOLDER editor LIBS tessaran_editor
    SOURCES ${TESSARAN_EDITOR_TEST_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/export/MidoReader.cpp
    LINUX_ONLY_TESTS BounceView.TableMatchesThePlanAndTheExportedFile
        OrchestrateView.CaptureThroughProcessBlockAndImportOfAMidoFile
        OrchestrateView.DragsAndExportsReadBackByIndependentTools
        OrchestrateView.ARenderWhileAudioBlocksArriveIsReadBackWithSoxi
        OrchestrateView.TheBarAndStatusFollowAWholeRenderWithNoAudioDevice
        OrchestrateView.EveryFailureIsOneSentence
        RecipesView.SaveRenameDeleteWithDuplicateNames
        SkinPictures.EverySvgIsWellFormedAndRendersAtItsSize)
target_compile_definitions(tessaran_editor_tests PRIVATE TESSARAN_ARTEFACT_DIR="${CMAKE_BINARY_DIR}/artefacts")

# The built plug-ins in the framework's VST3 host under Wine. The host on Windows takes
# the DLL inside the bundle, not the bundle folder.
set(TESSARAN_PLUGIN_VST3_DLL "${TESSARAN_PLUGIN_VST3}/Contents/x86_64-win/Tessaran.vst3")
set(TESSARAN_METER_VST3_DLL "${TESSARAN_METER_VST3}/Contents/x86_64-win/Tessaran Medidor.vst3")
add_executable(tessaran_plugin_host_tests ${CMAKE_CURRENT_SOURCE_DIR}/deliverables/PluginHostTest.cpp)
target_link_libraries(tessaran_plugin_host_tests PRIVATE tessaran_test_support_juce tessaran_medidores_block
    tessaran_platform tessaran_warnings)
add_dependencies(tessaran_plugin_host_tests TessaranPlugin_VST3 TessaranMedidor_VST3)
target_compile_definitions(tessaran_plugin_host_tests PRIVATE
    TESSARAN_PLUGIN_VST3="Z:${TESSARAN_PLUGIN_VST3_DLL}"
    TESSARAN_METER_VST3="Z:${TESSARAN_METER_VST3_DLL}")
target_compile_options(tessaran_plugin_host_tests PRIVATE -include ${CMAKE_CURRENT_SOURCE_DIR}/support/WindowsPosixNames.h)
gtest_discover_tests(tessaran_plugin_host_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_PREFIX "windows."
    PROPERTIES TIMEOUT 300 RESOURCE_LOCK ${TESSARAN_BLOCK_LOCK})

# The standalone program under Wine on the run's virtual display, its screenshot an artefact.
add_test(NAME windows.standalone_program_under_wine
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/deliverables/standalone_under_wine.sh
            "$<TARGET_FILE:TessaranPlugin_Standalone>" "${CMAKE_BINARY_DIR}/artefacts/standalone-under-wine.png")
set_tests_properties(windows.standalone_program_under_wine PROPERTIES TIMEOUT 180)

# Benchmarks under Wine, against the same programs on Linux: a generation in every style and
# the 36-part player's render. Built when Google Benchmark for MinGW-w64 is given
# (-DTESSARAN_BUILD_BENCHMARKS=ON -Dbenchmark_DIR=<its CMake folder>); Debian has none.
if(TESSARAN_BUILD_BENCHMARKS)
    find_package(benchmark QUIET)
    if(benchmark_FOUND)
        add_executable(tessaran_generation_benchmarks
            ${CMAKE_CURRENT_SOURCE_DIR}/processor/benchmarks/GenerationBenchmark.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/support/TempHome.cpp)
        target_include_directories(tessaran_generation_benchmarks PRIVATE ${CMAKE_SOURCE_DIR})
        target_link_libraries(tessaran_generation_benchmarks PRIVATE tessaran_processor tessaran_editor
            benchmark::benchmark tessaran_warnings)
        add_executable(tessaran_sampler_benchmarks
            ${CMAKE_CURRENT_SOURCE_DIR}/sampler/benchmarks/MultiSamplerBenchmark.cpp)
        target_link_libraries(tessaran_sampler_benchmarks PRIVATE tessaran_sampler benchmark::benchmark tessaran_warnings)
        target_compile_options(tessaran_sampler_benchmarks PRIVATE
            -include ${CMAKE_CURRENT_SOURCE_DIR}/support/WindowsPosixNames.h)
    endif()
endif()
