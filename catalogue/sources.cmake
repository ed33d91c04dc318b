target_sources(tarnvale PRIVATE
    catalogue/firmwaredelegate.cpp
    catalogue/firmwaredelegate.h
    catalogue/firmwareinfo.h
    catalogue/imagesources.cpp
    catalogue/installedmark.cpp
    catalogue/proxysettings.cpp
    catalogue/repositoryclient.cpp
    catalogue/settings.ui
)
