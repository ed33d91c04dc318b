# Every ordinary test run replays the seed corpus and the old failures of each fuzz target.
foreach(target IN LISTS TARNVALE_FUZZ_TARGETS)
    add_executable(replay_${target} fuzz/fuzz_${target}.cpp fuzz/replaymain.cpp)
    target_link_libraries(replay_${target} PRIVATE tarnvale tarnvale_warnings)
    add_test(NAME replay_${target}
        COMMAND replay_${target} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${target}
                ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/regressions/${target})
endforeach()
