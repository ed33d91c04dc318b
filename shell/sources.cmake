target_sources(tarnvale PRIVATE
    shell/applicationidentity.cpp
    shell/applicationidentity.h
    shell/builtinicon.cpp
    shell/builtinicon.h
    shell/fieldwidth.cpp
    shell/fieldwidth.h
    shell/listkeys.cpp
    shell/listkeys.h
    shell/mainwindow.cpp
    shell/mainwindow.h
    shell/mainwindow.ui
    shell/settings.cpp
    shell/siteaddresses.cpp
    shell/siteaddresses.h
    shell/workflow.cpp
)
