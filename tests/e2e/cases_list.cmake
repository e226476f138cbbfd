# Run by ctest before it reads the list of the e2e tests. gtest's own include
# lists the tests again only when e2e_tests is newer than its list, but the
# cases are data that e2e_tests reads when it runs: a case file added, edited,
# renamed or removed would otherwise leave its cases unrun (or removed ones
# still listed) until the next relink. Removing a list older than a case file
# or than the directory (which a rename or removal touches) has gtest's
# include list the tests again.
# In: KALK_E2E_CASES, the directory of the case files; KALK_E2E_LISTS, a
# pattern matching gtest's list files.
file(GLOB kalk_e2e_lists "${KALK_E2E_LISTS}")
file(GLOB kalk_e2e_cases "${KALK_E2E_CASES}/*.case")
foreach(kalk_e2e_list IN LISTS kalk_e2e_lists)
  foreach(kalk_e2e_source IN LISTS kalk_e2e_cases ITEMS "${KALK_E2E_CASES}")
    # True also when both times are equal: only a strictly newer source counts.
    if(NOT "${kalk_e2e_list}" IS_NEWER_THAN "${kalk_e2e_source}")
      file(REMOVE "${kalk_e2e_list}")
      break()
    endif()
  endforeach()
endforeach()
