target_sources(tarnvale PRIVATE
    catalogue/firmwaredelegate.cpp
    catalogue/firmwaredelegate.h
    catalogue/firmwareinfo.h
    catalogue/imagesources.cpp
    catalogue/installedmark.cpp
    catalogue/proxysettings.cpp
    catalogue/releaselist.cpp
    catalogue/releaselist.h
    catalogue/releaserows.cpp
    catalogue/releaserows.h
    catalogue/repositoryclient.cpp
    catalogue/settings.ui
    catalogue/warningbox.cpp
    catalogue/warningbox.h
)
