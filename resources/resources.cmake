# Included from the top-level list, so that the generated sources belong to its targets.
# The resource bundle: the style sheet, the images under img/ and the compiled catalogues under
# translations/. The collection file is written at configure time because the catalogues are
# build products; rcc runs as an explicit step so that it always waits for lrelease.
set(vm_res_src ${CMAKE_CURRENT_LIST_DIR})
set(vm_res_bin ${CMAKE_CURRENT_BINARY_DIR}/resources)
file(GLOB vistamosaicer_images CONFIGURE_DEPENDS ${vm_res_src}/img/*)
file(GLOB vistamosaicer_ts CONFIGURE_DEPENDS ${vm_res_src}/translations/*.ts)

set_source_files_properties(${vistamosaicer_ts} PROPERTIES OUTPUT_LOCATION ${vm_res_bin}/translations)
set(vistamosaicer_qm)
if(vistamosaicer_ts)
    qt_add_translation(vistamosaicer_qm ${vistamosaicer_ts} OPTIONS -silent -nounfinished)
endif()
add_custom_target(vistamosaicer_translations DEPENDS ${vistamosaicer_qm})

set(entries "        <file alias=\"style.css\">${vm_res_src}/style.css</file>\n")
foreach(path IN LISTS vistamosaicer_images)
    get_filename_component(name ${path} NAME)
    string(APPEND entries "        <file alias=\"img/${name}\">${path}</file>\n")
endforeach()
foreach(path IN LISTS vistamosaicer_qm)
    get_filename_component(name ${path} NAME)
    string(APPEND entries "        <file alias=\"translations/${name}\">${path}</file>\n")
endforeach()
set(VISTAMOSAICER_QRC_ENTRIES "${entries}")
configure_file(${vm_res_src}/vistamosaicer.qrc.in ${vm_res_bin}/vistamosaicer.qrc @ONLY)

set(qrc_cpp ${vm_res_bin}/qrc_vistamosaicer.cpp)
add_custom_command(OUTPUT ${qrc_cpp}
    COMMAND Qt::rcc --name vistamosaicer -o ${qrc_cpp} ${vm_res_bin}/vistamosaicer.qrc
    DEPENDS ${vm_res_bin}/vistamosaicer.qrc ${vm_res_src}/style.css
            ${vistamosaicer_images} ${vistamosaicer_qm}
    COMMENT "Compiling the resource bundle")
set_source_files_properties(${qrc_cpp} PROPERTIES GENERATED TRUE SKIP_AUTOMOC ON)
set(vistamosaicer_resources ${qrc_cpp})
