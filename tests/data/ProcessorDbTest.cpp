// The event processor against a real database: object log, card states, retransmitter filter.
#include "core/processor/EventProcessor.h"
#include "core/records/Card.h"
#include "data/catalogues/Catalogues.h"
#include "data/objectlog/DbPorts.h"
#include "tests/data/DataFixture.h"

namespace {

class ProcessorDb : public DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    connect();
    dm->CommitLog();
    exec("delete from objectlog");
    exec("insert into objects (id, code, name, status) values (1, 1001, 'Склад', 2)");
    exec("insert into retransmitters values (5, 0)");
    dm->SelForUpdTransaction.commit();
    dm->InternalDatabaseAfterConnect();
    Cards = LoadCards(*dm);
    TProcessorPorts ports;
    db = std::make_unique<TDbPorts>(*dm);
    db->PlugInto(ports);
    processor.setPorts(ports);
    processor.reset(Now());
  }
  void TearDown() override {
    Cards.clear();
    DataFixture::TearDown();
  }
  TDeviceMsg event(int code, int direct = 1, int retr = 0) {
    TDeviceMsg m;
    m.MsgDate = Now();
    m.ObjCode = 1001;
    m.MsgCode = code;
    m.Direct = direct;
    m.RetrNo = retr;
    m.Channel = kChannelSerial;
    return m;
  }
  std::unique_ptr<TDbPorts> db;
  TEventProcessor processor{ctx};
};

TEST_F(ProcessorDb, EventsAreLoggedAndCardStatesStored) {
  processor.AcceptEvent(event(65));  // armed by user 1
  dm->CommitLog();
  EXPECT_EQ(count("select count(*) from objectlog where object_id = 1001 and msg_id = 65 and oper_id is null"), 1);
  EXPECT_EQ(Cards[0].Status, kStatusArmed);
  EXPECT_EQ(count("select status from objects where id = 1"), kStatusArmed);

  clock.advanceSeconds(10);
  processor.AcceptEvent(event(27));  // battery low: a fault bit
  EXPECT_EQ(count("select status from objects where id = 1"), kStatusArmed + 256 * kFaultBattery);

  // Relayed by a retransmitter that is switched off: dropped before anything is stored.
  clock.advanceSeconds(10);
  processor.AcceptEvent(event(33, 0, 5));
  dm->CommitLog();
  EXPECT_EQ(count("select count(*) from objectlog"), 2);
  EXPECT_EQ(count("select status from objects where id = 1"), kStatusArmed + 256 * kFaultBattery);
}

}  // namespace
