find_package(Qt6 REQUIRED COMPONENTS Gui Qml Quick WebEngineCore WebEngineQuick)
# PRIVATE keeps Qt's headers out of the layers above. The page view itself is
# QML's WebEngineView (qml6-module-qtwebengine), loaded at run time.
target_link_libraries(${TRAVIA_OBJETIVO} PRIVATE Qt6::Gui Qt6::Qml Qt6::Quick Qt6::WebEngineCore Qt6::WebEngineQuick)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_platform_video)
set_target_properties(${TRAVIA_OBJETIVO} PROPERTIES AUTOMOC ON)
