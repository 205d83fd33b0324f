// make_pictures: writes the sample set (parameter files, pictures of every
// kind, the movie frames) into a directory.
#include <iostream>
#include <string>

#include "picture_maker/sample_set.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_pictures DIRECTORY\n";
    return 2;
  }
  std::string error;
  if (!picture_maker::WriteSampleSet(argv[1], error)) {
    std::cerr << "make_pictures: " << error << "\n";
    return 1;
  }
  std::cout << "wrote " << picture_maker::MakeSampleSet().size() << " files to " << argv[1]
            << "\n";
  return 0;
}
