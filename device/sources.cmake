target_sources(tarnvale PRIVATE
    device/errortables.cpp
    device/portlist.cpp
    device/query.cpp
    device/upload.cpp
)
