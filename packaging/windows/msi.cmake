# Builds the installer from velm.wxs with wixl: cmake -DVERSION=<x.y.z> -DEXE=<velm.exe> -DICON=<velm.ico>
# -DOUTPUT=<file.msi> -P msi.cmake. Run by the build (make windows) and by the Windows test, which makes a
# second, newer package of the same program to install over the first.
foreach(var VERSION EXE ICON OUTPUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "msi.cmake: ${var} is not given")
    endif()
endforeach()
find_program(WIXL wixl REQUIRED) # Debian's wixl (msitools)

# The product code is made from the version: a package of the same version, built again, is the same
# product, which Windows Installer repairs or refuses but never installs a second time. The namespace is
# the upgrade code of velm.wxs.
string(UUID product_code NAMESPACE 6C2D3B4F-D589-45C2-BB3F-E47C50FEF1DF NAME "Velm ${VERSION} x64" TYPE SHA1 UPPER)

# wixl finds its sources by names relative to the folder it runs in.
get_filename_component(stage "${OUTPUT}.files" ABSOLUTE)
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
file(COPY_FILE "${EXE}" "${stage}/velm.exe")
file(COPY_FILE "${ICON}" "${stage}/velm.ico")
file(COPY_FILE "${CMAKE_CURRENT_LIST_DIR}/README.txt" "${stage}/README.txt")
file(COPY_FILE "${CMAKE_CURRENT_LIST_DIR}/installed.txt" "${stage}/installed.txt")
get_filename_component(output "${OUTPUT}" ABSOLUTE)
execute_process(
    COMMAND "${WIXL}" -a x64 -D Version=${VERSION} -D ProductCode=${product_code} -D Exe=velm.exe -D Icon=velm.ico
        -D ReadMe=README.txt -D Marker=installed.txt -o "${output}" "${CMAKE_CURRENT_LIST_DIR}/velm.wxs"
    WORKING_DIRECTORY "${stage}" RESULT_VARIABLE failed)
file(REMOVE_RECURSE "${stage}")
if(failed)
    file(REMOVE "${output}")
    message(FATAL_ERROR "wixl could not build ${output}")
endif()
