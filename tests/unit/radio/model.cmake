# The radio model: construction, selection, lists and ratings.
orvane_add_test(tst_streamingmodel SOURCES tst_streamingmodel.cpp RadioFixture.h LABELS core)
orvane_add_test(tst_radiodeck SOURCES tst_radiodeck.cpp LABELS core)
# The music engine on scripted players.
orvane_add_test(tst_musicengine SOURCES tst_musicengine.cpp RadioFixture.h LABELS engine)
