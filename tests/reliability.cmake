# Failing file calls (made by the scripted backend) and hostile inputs.
bladerun_test(file_faults_test SOURCES file_faults_test.cpp
              LIBS queue plotdata plot_text records platform_fake)
bladerun_test(hostile_input_test SOURCES hostile_input_test.cpp
              LIBS device queue plotdata records platform_fake)
