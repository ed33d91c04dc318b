target_sources(tarnvale PRIVATE
    catalogue/firmwaredelegate.cpp
    catalogue/firmwaredelegate.h
    catalogue/firmwareinfo.h
    catalogue/imagesources.cpp
    catalogue/installedmark.cpp
    catalogue/passwordstore.cpp
    catalogue/passwordstore.h
    catalogue/proxyconfig.cpp
    catalogue/proxyconfig.h
    catalogue/proxysettings.cpp
    catalogue/repositoryclient.cpp
    catalogue/settings.ui
)
