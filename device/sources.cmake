target_sources(tarnvale PRIVATE
    device/errortables.cpp
    device/portdiscovery.cpp
    device/portdiscovery.h
    device/portlist.cpp
    device/query.cpp
    device/queryreply.cpp
    device/queryreply.h
    device/serialportcare.cpp
    device/serialportcare.h
    device/serialtext.cpp
    device/serialtext.h
    device/servicecode.cpp
    device/servicecode.h
    device/supportlink.cpp
    device/supportlink.h
    device/upload.cpp
)
