// The colour quantizer: exact colours, gray ramp, copied palettes, the two engines and the
// mapping of every colour to an index below the colour count.
//
// The NeuQuant and box-splitter palettes and indices below were produced by a separate
// Python model of both engines (written from their description) on the same 60 x 50
// picture; the C++ engines must agree to the last index.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "imaging/histogram.h"
#include "imaging/ie_bitmap.h"
#include "imaging/quantizer.h"

namespace {

TBGRTriple Rgb(uint8_t r, uint8_t g, uint8_t b) { return TBGRTriple{b, g, r}; }

// Sets the process-wide engine choice for one test and restores it afterwards.
class QuantizerSettings {
public:
    QuantizerSettings(int32_t method, int32_t sampling) : fMethod(QuantizerMethod), fSampling(NeuQuantSampling) {
        QuantizerMethod = method;
        NeuQuantSampling = sampling;
    }
    ~QuantizerSettings() {
        QuantizerMethod = fMethod;
        NeuQuantSampling = fSampling;
    }

private:
    int32_t fMethod, fSampling;
};

// The 60 x 50 picture of the engine models (3000 pixels: NeuQuant samples every second): red (37x + 11y) mod 256, green (5x + 23y) mod
// 256, blue (x^2 + 3y) mod 256.
std::unique_ptr<TIEBitmap> ModelPicture() {
    auto b = std::make_unique<TIEBitmap>(60, 50, ie24RGB);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x)
            b->SetPixel24(x, y, Rgb((x * 37 + y * 11) % 256, (x * 5 + y * 23) % 256, (x * x + y * 3) % 256));
    return b;
}

// A smooth picture with thousands of colours, like a photograph's gradients.
std::unique_ptr<TIEBitmap> GradientPicture(int32_t w, int32_t h) {
    auto b = std::make_unique<TIEBitmap>(w, h, ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->SetPixel24(x, y, Rgb(x * 255 / (w - 1), y * 255 / (h - 1), (x + y) * 255 / (w + h - 2)));
    return b;
}

std::vector<int> DecodeIndices(const char* hex) {
    std::vector<int> out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) out.push_back(std::stoi(std::string(hex + i, 2), nullptr, 16));
    return out;
}

const TBGRTriple kSentinel = Rgb(1, 2, 3);

const std::vector<TBGRTriple> kNeuQuant64Palette = {Rgb(29, 219, 105), Rgb(56, 223, 146), Rgb(36, 222, 200), Rgb(51, 166, 207), Rgb(36, 120, 207), Rgb(27, 140, 157), Rgb(11, 119, 78), Rgb(32, 116, 89), Rgb(41, 98, 131), Rgb(82, 88, 222), Rgb(28, 65, 219), Rgb(17, 28, 228), Rgb(46, 39, 217), Rgb(80, 31, 204), Rgb(42, 22, 188), Rgb(52, 21, 173), Rgb(37, 30, 144), Rgb(33, 23, 102), Rgb(32, 26, 71), Rgb(77, 33, 99), Rgb(99, 57, 142), Rgb(121, 55, 102), Rgb(179, 35, 120), Rgb(167, 37, 82), Rgb(216, 35, 73), Rgb(224, 61, 29), Rgb(183, 49, 19), Rgb(109, 27, 26), Rgb(58, 15, 18), Rgb(55, 35, 24), Rgb(44, 63, 52), Rgb(108, 89, 34), Rgb(77, 100, 71), Rgb(84, 133, 58), Rgb(76, 162, 74), Rgb(30, 204, 33), Rgb(91, 215, 92), Rgb(137, 210, 96), Rgb(121, 203, 47), Rgb(122, 171, 12), Rgb(174, 168, 33), Rgb(224, 203, 34), Rgb(229, 137, 48), Rgb(205, 122, 107), Rgb(145, 141, 106), Rgb(225, 164, 123), Rgb(192, 228, 87), Rgb(215, 189, 170), Rgb(201, 175, 220), Rgb(192, 133, 230), Rgb(222, 223, 218), Rgb(149, 223, 162), Rgb(104, 229, 212), Rgb(101, 182, 203), Rgb(119, 131, 236), Rgb(154, 109, 190), Rgb(141, 74, 170), Rgb(151, 37, 186), Rgb(141, 37, 232), Rgb(200, 39, 230), Rgb(238, 45, 220), Rgb(228, 55, 166), Rgb(223, 79, 105), Rgb(231, 62, 124)};
const char* const kNeuQuant64Indices =
    "1c1c1c1b1b1a191212131515163d0a0a1f1f172b3f040421212c31310622223528282d0323243330292f022301342e33"
    "29000226143a183c120f1b391c1d1d1b1a1a191e1e2015163e3d04091f1f2c2b2b0404212c2c2f302322353528292d02"
    "232433322e2f022401342e3d19110d1b393b183c120d1f381d1d1b1a1a19191e20202c2b2b3d04041f212c2b2d050327"
    "2c2d2f302322243329290002232433322e010b13143a183d1d110d1b393b3f0a1e091f381e1d1f1f1a192a0720202c2b"
    "2b0504362728282d05033527252d2f02232433332e2e01022625393b18100c13143a183d1d130d1f381a3e0a20091f37"
    "1e1f1f1f282a0621212c2c2d2d05033527282e2d05033526252e3202232433332918100c1b15393b18100c15383b183d"
    "1e08091f37193e04203721371d2127282a2a0622222c2c2d2f03033527282e2d010234262e2e32022313393b1918100d"
    "1b1539191810091f38313e081e20362c2b2a06042236282f212727282a2a232222252d2f2f023434262e2e0001343426"
    "173f0e0b1c15393b191210091f1538190608092037312b042121362c2f2a05032235282f222728282923232225252e2f"
    "02023434262e2e110f0d3a17183f0e0c1b15383b190708091f3e37190708362c37312a05212c36282f2900032435282f"
    "2727282929232324252e2e2f0202343a1a1818100f0d3a1a183f0a0a1f15383c190708091f2b372a0705362c2f2a2d03"
    "222c30282f23003424332e322626282929232424252e163d0f0d0d3a1a1818100f0d3a1a3e080a091f2c373106070536"
    "282b2f060703362c2f2900032625302e2f23013425332e3226262e292323131b17163f100f0d3a3a1a19110809091a19"
    "3e0804091f2c2b3106070536282d2f23223527252f2900022625322e322301342539183c261b1a181212131517163f10"
    "0f0d3a1a193e070809361a2a2b050436212c2f3023223536282d2f232435272e2f2900022633322e3d1c133a173b180e"
    "1b1a1818121e1515173f3f0809093a1a192a07083736282a2b050336282d2f3023223530292d02232434272e32230034"
    "1b163b180e1d133a173b180a1b1a19191e2015153e3e08080936361a2a0607053631282a06053527282e2f0223243332"
    "2e2d0223243428183d1c110d1b163b180e1d143a173b3e0a1a1a191e1e20202c2b3f0505043631282a06222235302829"
    "00013527262e2f02232433322e2d0b1c13391a183c1d130d1b163b3f0a1e143a3e313e041f192a0620202c2b2b2d0505"
    "353631282a22223535302929000134272e2e32022324393b183f0e1d15391a3e0a1e13091f163c06042014372b310604"
    "282a2a0721212c2c2d2d0503353030292300243333322900000134272e3f0e0c1c15393b18100c1d15391a3e0a1e2009"
    "1f2b310704212c282b3106032a2a062222222c2d2d050135353030292300243333322900010f3a1a183f0e0c1b15393b"
    "18100a1f1537193e04202037282b310703212c282d300703282a06222225252e2d0001343432322923242433393b1912"
    "13143a1a183f0a0c1f15383b3e08091f2c372a2b04212c36282d0307032633282d0300352929232224252e2e2d010134"
    "3432321912131439393b191213143a1a18080a091f2c37190608091f2c312a0603212c30282d0300352633292d020034"
    "2923232424252e2e00010139393b191d121315393b3c1e1e14383a1a3e0804091f2c372a060536212c302a0503272530"
    "292f2300352633292d02243429000024252e163f11100f39393b191d1e1515383b3c1e20143831192a080421212c312a"
    "060535282d30290003262530292f2324342633292d0b130d2e0012131717183f101014393b3b191e20153838313c0720"
    "1437312a2a0503272c2d3023220135262f322300342633322e01232434173d19100c133a1812131317173e1110143838"
    "3b3c1e1e20153737310421212c37312a06053527282d2f23000134262e32230134263332180f1c133a173d19100c153a"
    "12121315173e3e080814383731310607212c2c31312321222c37302900013527252f32232433342e2e3223010d1b163b"
    "18101d153a173d191009153a1e1e2015173e3e080814373731310621212c2c2f30232224252f3029000134272e2f3223"
    "243334173f0b12130d17163b120f1d153a173d1e080915370720202c2b2b2b080836373131312322222c2f2f03232625"
    "332f3223000134262e2f0b1c13393a183d0b1e143a173d3c060f1f15372b3d0608362c310720202c2b2b050505353730"
    "3003232226252f2f022324253332322300013a1a183d0b1d13393a183d0a1e143a173e3c07081f2c312b3d0605272c31"
    "07212c2c2b2d050135332f303202232625252f3202232425333b3c1213143a1a183d0c1d15383b183f0a2014372b2b31"
    "07041f2c312a052305272c3022222c282d2d000135332f3232232326252e2f32021c1b17163c0b1213143a1a3e100a1f"
    "1538313e08042014372b2d040735272c312d0323352725302224252e2d000001333332320223232617163d0e0c1b1b17"
    "163c0b1e13383a193e08091f1537312a0504212c312a2d032235272d302d0223012725322425252e2e0001013333323c"
    "0b1c1b1b17163d0b0c1b15163d3c1e1e153831193e05091f2c372a2a0503222c302d2f032235262f322e022633262e32"
    "24252e2e2e00011439393b3c0b1d1b17173f3d0a091f15163d3c1e202c37312a060536212c312a060503263330290523"
    "2434262e320002243326163c242516183f11131439393c0b0c1d1f173e3f0804091f202b3d0407212c37312a06050327"
    "2c302900013526333229022324342e2e32110e1b391a163c1517163f11101414383d3c0a0a1f1f172b3f0504361f2c2b"
    "2f0421212c37302a00033526252f290001342533322e022324391a163c110d1b391a3f3c1517163f11081438383d3c0a"
    "091f1f2b2b2b050436282c2d2f0327222c2f3029000134262e322900013425333b120f1c15391a3d0b110d15381a3f1e"
    "15163e3f0808143837373c04091f2c2b2b0505033628282d05032726252f3223000134262e3223000f3a173d3c120f1d"
    "15391a3d0a13091f38193f06153e3e0808081437313104043627282b2d05033535282e2d020226253332322301343417"
    "163c1c110d1b173d3c120f1f1538193d0a200920372a2b072c2b2b0608142c372f3003032727282e2d05033527282e2d"
    "023426252e323c12130f3a17163c1d13141a173d1907091f2c372a050720362c312a05232b2b2d0505352c2f2f300303"
    "2726282e2d010234272e2e0002341b17163d0b1213393a1a3f0a1e13381a3e3d0607091f2c312a052121362c302a0527"
    "2d2d05052235332f2f02023427262e2e00013434271818100e0d1b17163c0b1e14383a183f0a1d20371a2b3d06073627"
    "2c312a05272235282f2905232d2d00010133332f3202023427282e2e000f0d3a1a1818100e3a1b173f3c0a1e1438313e"
    "3f04202c37282b2f232235282d302a052724352e2f2301232d2d00010133332f320234341b1a1818110f0d3a1a183f10"
    "0d091f173e3c1e2014371a2a0504212c37282d05232235282d3023012625332e322301262d2d01010133333d0e0e0d3a"
    "1b1a18111014393a1a19060809361f2b3f0407212c372a2a0503212c37282d03232435282f3200012625322e3223011b"
    "2d00011414393d3d0b0c0d3a1a1a18110814383a1a2a07080936282b2d0421212c37282d0503262530292d0223243328"
    "2e32000126333b183c120f1b3f10101439393d3c0a0c091f1a193e07083837312a2a07053636282b2d0327222c302929"
    "01352625322900022324332e2d0b120f1b163b180b1e0d1b3f101414383d3d3d0a09091f1a2a0607083737312a060705"
    "3536282d05032726333029000134263332290002261539183f0b120d1b163b3f0a1e141f1010141438383d040409361f"
    "282a0607053637312a0622353530292d0503262533322900013426333b19110e1b1639183f0b13141f163b3e0a20381f"
    "0808143837373d04043636282a2a062235353030292301353528292e01342625333229000f3a1b163b19110d1b153b19"
    "100a20381f1631060420371f08081437372f2f0403363628282a07223533303229002433342e290001342617163c1c11"
    "0f3a17163c1e080d1f383b19080920371f2b310604213728"
    ;
const std::vector<TBGRTriple> kBox40Palette = {Rgb(40, 32, 32), Rgb(208, 40, 40), Rgb(32, 216, 32), Rgb(32, 32, 208), Rgb(208, 208, 56), Rgb(144, 40, 56), Rgb(216, 32, 208), Rgb(40, 208, 208), Rgb(32, 144, 56), Rgb(144, 48, 208), Rgb(144, 216, 48), Rgb(216, 144, 48), Rgb(32, 56, 136), Rgb(208, 208, 200), Rgb(144, 144, 80), Rgb(56, 144, 208), Rgb(56, 216, 136), Rgb(216, 56, 136), Rgb(96, 56, 56), Rgb(48, 144, 136), Rgb(144, 56, 136), Rgb(208, 144, 208), Rgb(96, 56, 208), Rgb(144, 208, 208), Rgb(216, 216, 128), Rgb(208, 96, 56), Rgb(96, 208, 56), Rgb(40, 96, 56), Rgb(144, 136, 208), Rgb(144, 208, 136), Rgb(208, 144, 136), Rgb(96, 56, 136), Rgb(144, 96, 48), Rgb(216, 96, 208), Rgb(96, 144, 48), Rgb(40, 96, 208), Rgb(96, 216, 208), Rgb(208, 32, 88), Rgb(40, 216, 96), Rgb(32, 40, 88)};
const char* const kBox40Indices =
    "0000001205010100002712141106030312122019112323120e0e1e150808131c0e0b1e0f021a1d170418070210170a18"
    "0426071a140925060003121400001205050101000012051411212323122020191e0f0f220e0e1e15080813170a041807"
    "021a1d170418070210170411012703121406250600031214000012050501011b1b1220141121230f220e0b0b1e0f0f22"
    "0e1e0d0d0202101704041007021a170d041003001f090111002716121406250300162014000012201919191b1b12201e"
    "1e0f0f0f220e0b1e130f071a0a180d07021a1017040410071a0a0906010c03121409010600271605140119231b162014"
    "1b12122019190808220e0e1e1e0f0f0f0e0a04181007240a0a180d07021a1d1704010c0312050906010c031214092506"
    "001b1620111911231b0f0e1e1b220e0e0b0b0808220e0e1e1e0707240a0a04181007240a0a180d070212140601250c03"
    "12050601010c0312142119231b0c1620110b130f080f0e1508220e0b0b0b08081a0a1818180707240a0404101007240a"
    "251103030012140601270c16120506011b0c16201421192308131c0e1e0b130f221c0e0d08220e040402021a1a0a1818"
    "100707170a04040c0c160905251103031205140601270c16202021191b0c160e0e150b0f08131c0e1e0b13071a170a0d"
    "1a0a0a040402021a0a0a1818070724090501250c031609052511030312051421191b0c162011210b080f0f0e150b0b0f"
    "081317040d0210071a17040d1a0a0a040402021a0a041111030316090101250c03160901250c2323122011211b1b130f"
    "0e1e1508080f0f0e150426071a1d17040d0210070a17040d1a0a0404020200120525110c030316090101270c16162019"
    "190c231620201e150808131c0e1e150808240a0a0d0426071a1d17040d0210240a0901060a050101000012050511110c"
    "0316090501191b0c1609201919130f0f0e0e1e150808131c0a180d0226240a040d0426071a1d0d0406000c1605060103"
    "05050101000012050511110c2316092019191b0c0f1c0b0b0b130f0f0e0b1515022624170418070226240a040d022607"
    "1214060103001f1605060103050101010000120519110c0c23161c190b0808130f1c0b0b08130f1a0a180d07021a1717"
    "041807021a170a25060027160514062503001f09050601230501011b1b12202019110c130f1c1c0b0b0808131c1c0404"
    "2610240a0a180d07021a17170418030012090525060027160514062503001f09192119232019191b1b12200e0b1e1313"
    "0f1c1c0b0b081010171704042610240a04180d07021a0906011103001209012503000c160511211b231b1f091921080f"
    "19190b0808220e0b1e1e130f0f170d0402261010170d04021010240a04110303121f0906010c031214090125031b1f09"
    "2011211b23220e0e1e15080f0b0b080808220e0b1e10100724170d040226101d170d0402101f09050111030312140906"
    "010c031214091919231b1f1c201e15080f220e0e1e15080f0b0b08081a0a0a041810102417170d040226101d09060100"
    "0c1f09050111030312140606190c2312142119190f08131c0b1e0f080f220e0418072607040402021a0a0a0418101024"
    "170d0d0100271f14060601270c160901010c0323121421191b0c23220e150b130f22131c0b1e0f26070a1d0418072624"
    "040202021a0a0404101010160906010000121f14060600271f090919190c23162014210b08130f0e0e150b130f221d17"
    "04180226240a1d04180726240402021a0a0a25110c0c1f09090601000012140906061b1b1f090919190c0f220e0e150b"
    "08130f0e0e0d0410071a1d0d04180226240a18041803271604020012050525110c0c1f09090601000012142121211b1b"
    "1f1c150b0b130f220e1e15080810240a180d0210071a1d0d0410021a240511010c031209010027120525250c0c0c1609"
    "06211b1b1b121421210f0822131c150b08130f0e0a180d022610170a180d0210240a1d0d010c0012090506010c031209"
    "272712120525250c0c1f090921211b1b220e0e15150808220e1c150b2610240a0a180d022610170a180d021016051406"
    "0103001f090106010c031209272712052019190c0c1f1c1c15150808220e0e151508081a1d0d0d042610240a04180d02"
    "261017011103000c160511062703001f0901061b0c1612091b1b12201919111313131c1515150808220e180d0702021a"
    "1d0d0d022610240a04180300121f09011103001f09051106270312140919211b0c160e1c1b1b120e0b0b131313131c15"
    "150f021a0a1d180d07021a0a1d0d0d022610090525110300120909011103001f090511211b2312141c19150813220e15"
    "08220e0e0b0b1313131d170d0d07021a0a1d180d07021a0a1d060600271f0905251103001209060111231b1f09191121"
    "1b0f220e150b0f0813220e1508220e0e0b18101010170d0d0d02021a0a18180d0700120511060300271f0901250c0300"
    "120921190c23121f1c0b1e0f080f0e0e150b0f08100a1d0d261a0a040410101010170d0d07021a1a0511110303120505"
    "1106030012140901190c231220092119130f220e1c0b1e0f080f0e1d0d040702100a1d0d1a0a0a04041010101d170d06"
    "0300120505111103031205051106001b12140919190c23220e1c0b0b130f220e150b1e0726240a180d040702100a180d"
    "1a0a0a041810101f1409060603001205251111030312051111211b1b1f1c210b08130f220e150b08130f1a1d0d041002"
    "1a240a180d26071a1d0a11061a0a2525110c0c1f140606030300120525110c232312201111230822131c150b08130f0e"
    "0e0d042610240a1d0d0410021a170a180d27031214051106120525250c0c1f1414060603031220201911232316200e1e"
    "1e0f08220e1c150b0810240a1d0d042610240a1d0d0407021a0901110627031214011106050525110c0c1f1409212123"
    "23122020191e0f0f0f0e0e1e150f08221d0d0d042607240a180d042607240a1806270300120901110327031209011100"
    "052511110c0c1f14212121230f220e0b0b130f0f0f0e0b1e0707021a1d0d0d022607240a180d02261609051106270312"
    "05090111032716050919111b2011110c0c1f1f1415150f0f0f0e0e0b0b130f07170a041807071a0a1d0d0d0226241705"
    "11060027160505060627031205090111231b1620091911081411111313130e0e15150f0f220e0a04181007240a0a0418"
    "07071a0a1d0d06000c1609011106002716052506012723121421190c1b1b0f0e150b13080e1e1e1313130e1e15150707"
    "1a0a0404181007240a04041007071205110603000c16090111030012160519211b1b162014210b1308221c0e150b1308"
    "1e1e131313101d0d0d0707071a0a0404101007240a01250c03160505110603001f09090111231b12092019211b080f0e"
    "0e150b1308131c0e0d0410021e181010101d1d0d0d0707240a0a0404100c16090501250c03160505110603001f090919"
    "11231b121c0b0b1508080f0e1e150b13021017040d02100218181010101d1d0d0d070724050501250c0c16090101250c"
    "0316052511211b1b1f091919130f08221c0b0b0f08080f0a180d02101a1017040d02101a18181010101d180603030316"
    "050101270c0c16090101270c1616201911231b220e1c0b0b130f220e1c0b0b07021a170a180d02071a1d17040d021012"
    "1810101f1414060603031609050101270c1f090919191b0c161c200b1e0f08220e1c0b0b130f1a1d17040407021a170a"
    "180d02071a1d062506000312110c0c1f14140606030316050501191b0c160909191908130f1c0b0b1e0f08220e0d0404"
    "10071a1d0d04260702101704180327031214062503001612110c0c1f141106060303162019191b1b0c161c150b080813"
    "0f1c0b0b13071a1a1d0d042610070a1d0d0426071a1409011103271605140625030016050c0c0c1f1411212323161620"
    "190b0808131c1c150b0813131717040410071a0a1d0d042610240a1d06010c03121409011103271605140625231b1620"
    "0c0c1f14142121230f0f1c0e0b0b0813131c1c1504021010170a040410071a0a180d04260c16051106010c0312140601"
    "0c0327162011211b231b16200c0c1f140e15150f0f0f1c0b0b0b081010170d0d040210101704042610071a0511060027"
    "0c16051106000c16121406190c231209201121080f221c0e"
    ;
}  // namespace

TEST(Quantizer, EnginesMatchTheirModel) {
    struct {
        int32_t method, n;
        const std::vector<TBGRTriple>& palette;
        const char* indices;
    } cases[] = {{0, 64, kNeuQuant64Palette, kNeuQuant64Indices}, {-1, 40, kBox40Palette, kBox40Indices}};
    for (const auto& c : cases) {
        QuantizerSettings settings(c.method, -1);
        auto picture = ModelPicture();
        std::vector<TBGRTriple> palette(c.n, kSentinel);
        TIEQuantizer q(picture.get(), palette, 255, c.n);
        ASSERT_TRUE(q.HasEngine());
        EXPECT_EQ(q.Engine(), c.method == 0 ? 0 : 1);
        EXPECT_EQ(palette, c.palette) << "engine " << q.Engine();
        const std::vector<int> expected = DecodeIndices(c.indices);
        ASSERT_EQ(expected.size(), 3000u);
        int mismatches = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 60; ++x) mismatches += q.IndexOfColor(picture->GetPixel24(x, y)) != expected[y * 60 + x];
        EXPECT_EQ(mismatches, 0) << "engine " << q.Engine();
    }
}

TEST(Quantizer, BoxSplitterRoundsMeansHalfToEven) {
    // Black and (8, 0, 0) share a box whose red mean is bin 0.5: Round gives 0, not 1.
    QuantizerSettings settings(-1, -1);
    TIEBitmap picture(3, 1, ie24RGB);
    picture.SetPixel24(0, 0, Rgb(0, 0, 0));
    picture.SetPixel24(1, 0, Rgb(8, 0, 0));
    picture.SetPixel24(2, 0, Rgb(255, 255, 255));
    std::vector<TBGRTriple> palette(2, kSentinel);
    TIEQuantizer q(&picture, palette, 255, 2);
    ASSERT_EQ(q.Engine(), 1);
    EXPECT_EQ(palette[0], Rgb(0, 0, 0));
    EXPECT_EQ(palette[1], Rgb(248, 248, 248));
    EXPECT_EQ(q.IndexOfColor(Rgb(0, 0, 0)), 0);
    EXPECT_EQ(q.IndexOfColor(Rgb(8, 0, 0)), 0);
    EXPECT_EQ(q.IndexOfColor(Rgb(255, 255, 255)), 1);
}

TEST(Quantizer, AutomaticChoiceUsesTheBoxSplitterBelow128Colours) {
    QuantizerSettings settings(-1, -1);
    auto picture = ModelPicture();
    for (int32_t n : {16, 127, 128, 256}) {
        std::vector<TBGRTriple> palette(n);
        TIEQuantizer q(picture.get(), palette, 255, n);
        EXPECT_EQ(q.Engine(), n < 128 ? 1 : 0) << n;
    }
}

TEST(Quantizer, ExactColoursInOrderOfFirstAppearance) {
    const TBGRTriple colours[5] = {Rgb(9, 8, 7), Rgb(200, 0, 0), Rgb(0, 0, 250), Rgb(1, 2, 4), Rgb(90, 90, 91)};
    TIEBitmap picture(4, 3, ie24RGB);
    const int order[12] = {0, 0, 1, 0, 2, 1, 3, 3, 4, 0, 2, 1};
    for (int i = 0; i < 12; ++i) picture.SetPixel24(i % 4, i / 4, colours[order[i]]);
    std::vector<TBGRTriple> palette(16, kSentinel);
    TIEQuantizer q(&picture, palette, 255, 16);
    ASSERT_NE(q.ExactColors(), nullptr);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(palette[i], colours[i]);
        EXPECT_EQ(q.IndexOfColor(colours[i]), i);
    }
    for (int i = 5; i < 16; ++i) EXPECT_EQ(palette[i], kSentinel) << "entry " << i << " must stay as it was";
    EXPECT_EQ(q.IndexOfColor(Rgb(1, 1, 1)), -1);

    // One colour more than asked for: the exact table is given up.
    std::vector<TBGRTriple> four(4);
    TIEQuantizer fewer(&picture, four, 255, 4);
    EXPECT_EQ(fewer.ExactColors(), nullptr);
    EXPECT_FALSE(FindExactColors(&picture, 4, four, 255).has_value());
}

TEST(Quantizer, GrayPictureGetsTheRamp) {
    TIEBitmap picture(2, 1, ie24RGB);
    picture.SetPixel24(0, 0, Rgb(200, 200, 200));
    picture.SetPixel24(1, 0, Rgb(10, 10, 10));
    std::vector<TBGRTriple> palette(4, kSentinel);
    TIEQuantizer q(&picture, palette, 255, 4);
    EXPECT_TRUE(q.IsGray());
    EXPECT_EQ(palette, (std::vector<TBGRTriple>{Rgb(0, 0, 0), Rgb(64, 64, 64), Rgb(128, 128, 128), Rgb(192, 192, 192)}));
    EXPECT_EQ(q.IndexOfColor(Rgb(200, 200, 200)), 3);
    EXPECT_EQ(q.IndexOfColor(Rgb(10, 10, 10)), 0);

    TIEBitmap gray(1, 1, ie8g);
    std::vector<TBGRTriple> three(3);
    TIEQuantizer q8(&gray, three, 255, 3);
    EXPECT_EQ(three[1], Rgb(85, 85, 85));
    EXPECT_EQ(three[2], Rgb(170, 170, 170));
}

TEST(Quantizer, IndexedPictureKeepsItsOwnPalette) {
    TIEBitmap picture(3, 1, ie8p);
    for (int i = 0; i < 256; ++i) picture.SetPaletteColor(i, Rgb(i, 255 - i, 7));
    picture.SetPaletteColor(5, Rgb(1, 254, 7));  // equal to entry 1
    std::vector<TBGRTriple> palette(256);
    TIEQuantizer q(&picture, palette, 255, 256);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(palette[i], picture.GetPaletteColor(i));
    EXPECT_EQ(q.IndexOfColor(Rgb(1, 254, 7)), 1);
    EXPECT_EQ(q.IndexOfColor(Rgb(77, 178, 7)), 77);
}

TEST(Quantizer, IndexedPictureWithGrayPaletteMapsThroughThatPalette) {
    // A gray palette that is not the ramp: entry i holds level 255 - i. A writer asking for
    // the index of each pixel's colour must store the colour the pixel has.
    TIEBitmap picture(16, 16, ie8p);
    for (int i = 0; i < 256; ++i) picture.SetPaletteColor(i, Rgb(255 - i, 255 - i, 255 - i));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) picture.SetPixel8(x, y, static_cast<uint8_t>(y * 16 + x));
    for (int32_t n : {256, 16}) {
        std::vector<TBGRTriple> palette(n);
        TIEQuantizer q(&picture, palette, 255, n);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const TBGRTriple c = picture.GetPixelAsRGB(x, y);
                const int32_t index = q.IndexOfColor(c);
                ASSERT_GE(index, 0);
                ASSERT_LT(index, n);
                if (n == 256) {
                    EXPECT_EQ(palette[index], c);
                }
            }
    }
}

TEST(Quantizer, EveryColourMapsBelowTheColourCount) {
    auto picture = GradientPicture(64, 48);
    for (int32_t method : {0, 1})
        for (int32_t n : {1, 2, 16, 64, 127, 128, 256}) {
            QuantizerSettings settings(method, -1);
            std::vector<TBGRTriple> palette(n);
            TIEQuantizer q(picture.get(), palette, 255, n);
            int64_t error = 0;
            std::set<int32_t> used;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x) {
                    const TBGRTriple c = picture->GetPixel24(x, y);
                    const int32_t index = q.IndexOfColor(c);
                    ASSERT_GE(index, 0);
                    ASSERT_LT(index, n) << "method " << method;
                    used.insert(index);
                    const TBGRTriple p = palette[index];
                    error += std::abs(p.rgbtRed - c.rgbtRed) + std::abs(p.rgbtGreen - c.rgbtGreen) +
                             std::abs(p.rgbtBlue - c.rgbtBlue);
                }
            // The palette must describe the picture: the mean error per channel shrinks as
            // colours are added (a broken engine maps everything to a few far colours).
            const double mean = static_cast<double>(error) / (64 * 48 * 3);
            if (n >= 64) {
                EXPECT_LT(mean, 12.0) << "method " << method << " n " << n;
            }
            if (n >= 16) {
                EXPECT_GT(used.size(), static_cast<size_t>(n / 4)) << "method " << method << " n " << n;
            }
        }
}

TEST(Quantizer, ColourCountsOutsideTheUsualRangeAreSafe) {
    auto picture = GradientPicture(32, 32);
    {
        // The box splitter has room for 256 boxes: more are never made, and the caller's
        // entries beyond are left alone.
        QuantizerSettings settings(1, -1);
        std::vector<TBGRTriple> palette(300, kSentinel);
        TIEQuantizer q(picture.get(), palette, 255, 300);
        for (int i = 256; i < 300; ++i) EXPECT_EQ(palette[i], kSentinel);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) EXPECT_LT(q.IndexOfColor(picture->GetPixel24(x, y)), 256);
    }
    {
        // NeuQuant takes any count; a palette shorter than the count is never overrun.
        QuantizerSettings settings(0, -1);
        std::vector<TBGRTriple> palette(10, kSentinel);
        TIEQuantizer q(picture.get(), palette, 255, 1024);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) EXPECT_LT(q.IndexOfColor(picture->GetPixel24(x, y)), 1024);
    }
    for (int32_t n : {0, -5}) {
        // No colours asked for: taken as one, whichever path the picture takes.
        std::vector<TBGRTriple> palette(1, kSentinel);
        TIEQuantizer colour(picture.get(), palette, 255, n);
        EXPECT_EQ(colour.IndexOfColor(picture->GetPixel24(3, 3)), 0);
        TIEBitmap gray(2, 2, ie8g);
        TIEQuantizer ramp(&gray, palette, 255, n);
        EXPECT_EQ(ramp.IndexOfColor(Rgb(255, 255, 255)), 0);
        EXPECT_EQ(palette[0], Rgb(0, 0, 0));
    }
}

TEST(Quantizer, ColourFormatsAreQuantizedFromTheirColours) {
    // A CMYK picture is not gray although its format has no red, green and blue.
    TIEBitmap picture(2, 1, ieCMYK);
    picture.SetPixel32(0, 0, 0xFF0000FFu);  // stored c 255, m 0, y 0, k 255: red
    picture.SetPixel32(1, 0, 0xFFFFFFFFu);  // no ink: white
    std::vector<TBGRTriple> palette(4, kSentinel);
    TIEQuantizer q(&picture, palette, 255, 4);
    EXPECT_FALSE(q.IsGray());
    const TBGRTriple first = picture.GetPixelAsRGB(0, 0), second = picture.GetPixelAsRGB(1, 0);
    EXPECT_EQ(palette[q.IndexOfColor(first)], first);
    EXPECT_EQ(palette[q.IndexOfColor(second)], second);
}

TEST(Quantizer, FewColoursGoToIe8pAndBackWithoutLoss) {
    struct {
        const char* name;
        int colours;
        bool gray;
    } cases[] = {{"256 colours", 256, false}, {"200 colours", 200, false}, {"256 grays", 256, true}, {"3 grays", 3, true}};
    for (const auto& c : cases) {
        TIEBitmap picture(32, 16, ie24RGB);
        for (int i = 0; i < 32 * 16; ++i) {
            const int k = (i * 7) % c.colours;
            picture.SetPixel24(i % 32, i / 32,
                               c.gray ? Rgb(k * 255 / std::max(c.colours - 1, 1), k * 255 / std::max(c.colours - 1, 1),
                                            k * 255 / std::max(c.colours - 1, 1))
                                      : Rgb(k, 255 - k, (k * 37) % 256));
        }
        TIEBitmap original;
        original.Assign(&picture);
        picture.ConvertToPixelFormat(ie8p);
        picture.ConvertToPixelFormat(ie24RGB);
        EXPECT_TRUE(IsSameImage(picture, original)) << c.name;
    }
}

TEST(Quantizer, SamplingFactorFollowsThePictureSize) {
    EXPECT_EQ(NeuQuantSamplingFor(1999), 1);
    EXPECT_EQ(NeuQuantSamplingFor(2000), 2);
    EXPECT_EQ(NeuQuantSamplingFor(1024 * 768), 30);
    EXPECT_EQ(NeuQuantSamplingFor(int64_t{6000} * 4000 * 100), 30);  // no 32-bit overflow
}

TEST(Quantizer, NearestPaletteColourTakesTheFirstOfEqualEntries) {
    const std::vector<TBGRTriple> palette = {Rgb(0, 0, 0), Rgb(100, 100, 100), Rgb(100, 100, 100), Rgb(255, 0, 0)};
    EXPECT_EQ(FindNearestPaletteColor(palette, 0, 4, Rgb(101, 99, 100)), 1);
    EXPECT_EQ(FindNearestPaletteColor(palette, 0, 4, Rgb(250, 10, 0)), 3);
    EXPECT_EQ(FindNearestPaletteColor(palette, 0, 0, Rgb(250, 10, 0)), 0);
    EXPECT_EQ(FindNearestPaletteColor(palette, 0, 100, Rgb(255, 0, 0)), 3);  // the count is bounded by the palette
    EXPECT_EQ(FindColorInTable(palette, 4, Rgb(100, 100, 100)), 1);
    EXPECT_EQ(FindColorInTable(palette, 1, Rgb(100, 100, 100)), -1);
}

TEST(Quantizer, ComputeOptimalPaletteLeavesThePictureAlone) {
    auto picture = GradientPicture(20, 20);
    TIEBitmap copy;
    copy.Assign(picture.get());
    std::vector<TBGRTriple> palette(16, kSentinel);
    ComputeOptimalPalette(picture.get(), palette, 255, 16);
    EXPECT_TRUE(IsSameImage(*picture, copy));
    EXPECT_NE(palette[15], kSentinel);
    TIEBitmap gray(2, 2, ie8g);
    std::vector<TBGRTriple> untouched(4, kSentinel);
    ComputeOptimalPalette(&gray, untouched, 255, 4);
    EXPECT_EQ(untouched[1], kSentinel);
}
