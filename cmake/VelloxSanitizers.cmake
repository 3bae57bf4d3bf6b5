# Host sanitizer builds: the whole tree (library, stand-ins, tests) is built
# with the same instrumentation.
if(VELLOX_SANITIZE)
  add_compile_options(-fsanitize=${VELLOX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all -g)
  add_link_options(-fsanitize=${VELLOX_SANITIZE})
endif()
