"""Every resource the frame and the game load: package, name, kind, size and frames.

Kinds: picture (one or more frames, generic look), panel (dialog skin and client face), button (4 frames: normal, hover, pressed,
disabled), digits (a glyph per frame, the glyphs given), anim (looping frames), face/back/corner
(playing cards), sound (sox), mp3 (lame), voice (espeak-ng, both voices), music (MIDI), text.
Packages are file names under skins/; loose files (the skin ini and its bitmaps, the character
pictures, the replay icon) are listed in LOOSE.
"""

EMOTICONS = (
    "嗯哈 白眼 坏笑 抽烟 呲牙 大哭 调皮 发怒 飞吻 流汗 惊吓 囧囧 耍酷 犯困 鼻血 拍砖 爱钱 好色 "
    "好衰 呕吐 微笑 委屈 疑问 头晕 再见 安静 鄙视 害羞 魂魄 加油 抠鼻 佩服 睡觉 捂耳 邪恶 不行 "
    "好的 爱心 安慰 抱歉 闭嘴 便便 财神 打牌 大兵 呆住 电话 凋谢 恭喜 鼓掌 胡牌 饥饿 惊愕 礼物 "
    "没钱 玫瑰 敲打 庆祝 弱小 生病 生气 胜利 时间 太阳 偷笑 投降 握手 无聊 无奈 羡慕 心碎 摇头 "
    "有钱 月亮 炸弹 咒骂 猪头").split()
assert len(EMOTICONS) == 77

QUICK_PHRASES = [
    "你有分吗，打里头，我有大牌", "你有没有拿活儿的？", "板无马无，炮火不足", "板成，巨在，马无数",
    "我管这牌，你别上", "这牌我管不了，你上", "吃单吃双？", "单", "双", "单双不惧，横竖都吃",
    "单双不吃，仨俩不回",
]

CARD_SIZES = [(50, 68), (71, 96), (82, 110), (98, 132)]
# Character pictures: id 0 is the fallback; their sizes are the file names.
CHARACTER_IDS = [0, 2, 3, 4, 5, 6, 7, 8, 9]
CHARACTER_FILES = [("32x32.png", 32, 32), ("48x48.png", 48, 48), ("135x270.png", 135, 270)]

PACKAGES = ["frame.zvr", "common.zvr", "peiyin.zvr", "checkin.zvr", "聊天框资源包.zvr",
            "zvface_pippolin.zvr", "zvfaces_pippolin.zvr", "exchact.zvr"]


def voice_names():
    """The spoken names: combinations, passes and the quick phrases."""
    names = ["大王", "小王"]
    names += ["%d" % (v + 1) for v in range(1, 14)]            # singles 2 .. ace
    names += ["对%d" % (v + 1) for v in range(1, 16)]          # pairs, jokers included
    names += ["顺子", "连对", "双炸", "炮", "四轮子", "510K", "正510K", "板成", "巨"]
    names += ["炸%d" % i for i in range(4)]
    names += ["过%d" % i for i in range(3)]
    names += QUICK_PHRASES
    return names


# What a voice name says aloud.
def spoken_text(name):
    ranks = {"2": "二", "3": "三", "4": "四", "5": "五", "6": "六", "7": "七", "8": "八", "9": "九",
             "10": "十", "11": "钩", "12": "圈", "13": "老K", "14": "尖", "15": "对小王", "16": "对大王"}
    if name in ranks:
        return ranks[name]
    if name.startswith("对") and name[1:] in ranks:
        return "对" + ranks[name[1:]] if name[1:] not in ("15", "16") else ranks[name[1:]]
    if name.startswith("炸") and name[1:].isdigit():
        return ["炸弹", "炸了", "再炸", "炸死你"][int(name[1:])]
    if name.startswith("过") and name[1:].isdigit():
        return ["过", "不要", "要不起"][int(name[1:])]
    return {"510K": "五十K", "正510K": "正五十K"}.get(name, name)


def _e(package, name, kind, w=0, h=0, frames=1, **extra):
    entry = {"package": package, "name": name, "kind": kind, "size": (w, h), "frames": frames}
    entry.update(extra)
    return entry


def entries():
    out = []
    add = out.append
    F, C, P, K, T = "frame.zvr", "common.zvr", "peiyin.zvr", "checkin.zvr", "聊天框资源包.zvr"
    X = "exchact.zvr"

    # Frame scene: borders, caption buttons, table decoration.
    for name, w, h in [("Frame_Top", 64, 25), ("Frame_Left", 3, 64), ("Frame_Right", 3, 64),
                       ("Frame_Bottom", 64, 3), ("FramePatternLeft", 160, 25),
                       ("FramePatternRight", 160, 25), ("FramePatternMiddle", 200, 25),
                       ("GameIcon", 22, 22), ("TablePatten", 64, 64), 
                       ("TableCornerLT", 40, 40), ("TableCornerRT", 40, 40), ("TableCornerLB", 40, 40),
                       ("TableCornerRB", 40, 40), ("左右分隔条_bg", 6, 85),
                       ("bit_systemboard", 270, 200), ("bit_SureQuit", 270, 120)]:
        add(_e(F, name, "picture", w, h))
    add(_e(F, "TableHalo", "halo", 480, 300))
    for name, label in [("btnFrameClose", "×"), ("btnFrameFit", "□"), ("btnFrameMax", "□"),
                        ("btnFrameMin", "_"), ("btnSet2", "设置"), ("btnHelp2", "帮助"),
                        ("btnShop2", "商城")]:
        w = 22 if len(label) == 1 else 40
        add(_e(F, name, "button", w, 18, 4, label=label))
    for name, label in [("btn_gameset_ok", "确定"), ("btn_gameset_cancel", "取消")]:
        add(_e(F, name, "button", 64, 24, 4, label=label))
    add(_e(F, "箭头右", "picture", 6, 85, 2, label="▶"))
    add(_e(F, "箭头左", "picture", 6, 85, 2, label="◀"))

    # Side bar panels.
    for name, w, h, frames in [("bit_SystemBar", 250, 40, 3), ("SystemOperateBar", 250, 30, 1),
                               ("SystemMatchListBar", 250, 40, 1), ("SystemUserListBar", 250, 22, 1),
                               ("UserListBlock", 250, 30, 3), ("SystemInputBar", 250, 64, 1),
                               ("InputBoxBkg", 160, 24, 1), ("SystemDivide", 2, 18, 1),
                               ("SystemChatBox1", 250, 30, 1), ("SystemChatBox2", 250, 20, 1),
                               ("MatchListBlock", 230, 24, 6), ("bitHistoryTitle", 250, 22, 1),
                               ("jf_line", 2, 18, 1), ("bitDivision", 40, 20, 2),
                               ("bit_LookOn", 30, 30, 1), ("bit_playerdetail", 300, 320, 1),
                               ("PlayerBoardSmall", 120, 28, 4), ("bit_Duan", 40, 20, 10),
                               ("滚动角", 14, 14, 1), ("快速设银图标", 16, 16, 1), ("保险箱图标", 16, 16, 1),
                               ("保险箱广告", 300, 60, 1), ("保险箱框线", 300, 2, 1)]:
        add(_e(F, name, "picture", w, h, frames))
    for name, label, w in [("btnQuickChat", "▼", 20), ("btnSendChat", "发送", 48),
                           ("btnFace", "表情", 24), ("qz清屏按钮", "清", 24), ("qz截屏按钮", "截", 24),
                           ("qz投诉按钮", "诉", 24), ("qz保险箱按钮", "箱", 24),
                           ("btnAdvertTab", "广告", 60), ("btnDepositTab", "存银", 60),
                           ("btnScoreTab", "成绩", 60), ("btn_redcrossEx", "×", 16),
                           ("btn_buycharacter", "换装", 60)]:
        add(_e(F, name, "button", w, 20, 4, label=label))
    for name in ["ScrollBar_VertBack", "ScrollBar_VertPattern"]:
        add(_e(F, name, "picture", 14, 100))
    add(_e(F, "ScrollBar_VertBtn", "button", 14, 30, 4))
    add(_e(F, "ScrollBar_VertUpBtn", "button", 14, 14, 4, label="▲"))
    add(_e(F, "ScrollBar_VertDownBtn", "button", 14, 14, 4, label="▼"))
    for name in ["ScrollBar_HorzBack", "ScrollBar_HorzPattern"]:
        add(_e(F, name, "picture", 100, 14))
    add(_e(F, "ScrollBar_HorzBtn", "button", 30, 14, 4))
    add(_e(F, "ScrollBar_HorzLeftBtn", "button", 14, 14, 4, label="◀"))
    add(_e(F, "ScrollBar_HorzRightBtn", "button", 14, 14, 4, label="▶"))
    add(_e(F, "digitUserRank", "digits", 12, 18, 10, glyphs="0123456789"))
    add(_e(F, "digitUserRest", "digits", 10, 16, 10, glyphs="0123456789"))

    # System boxes and the safe-box dialogs.
    # Dialog skins: frame 0 a border around a transparent hole (the panel cuts it into nine
    # patches by its alpha; the caption sits in the thick top edge), frame 1 the client face.
    add(_e(F, "系统信息框模板", "panel", 120, 90, 2))
    add(_e(F, "系统通知框模板", "panel", 120, 90, 2))
    add(_e(F, "系统信息框_确定", "button", 64, 24, 4, label="确定"))
    add(_e(F, "系统信息框_取消", "button", 64, 24, 4, label="取消"))
    add(_e(F, "系统信息框_关闭", "button", 16, 16, 4, label="×"))
    add(_e(F, "系统通知框_头像背景", "picture", 52, 52))
    add(_e(F, "系统通知框_按钮", "button", 64, 24, 4))
    add(_e(F, "保险箱按钮", "button", 90, 26, 4))
    add(_e(F, "查看成绩", "button", 80, 26, 4, label="查看成绩"))
    add(_e(F, "退出", "button", 64, 26, 4, label="退出"))

    # Match mode.
    for name, label in [("animation_WaitArrangeTable", "等待配桌"), ("animation_NoSignUp", "尚未报名"),
                        ("animation_MatchBegin", "比赛开始"), ("animation_MatchEnd", "比赛结束"),
                        ("animation_autoplaying", "托管中")]:
        add(_e(F, name, "anim", 240, 60, 4, label=label))
    for name, label in [("bit_Washout", "您已被淘汰"), ("bit_MatchEnd", "比赛已结束"),
                        ("bit_MatchLate", "报名已截止"), ("bit_SystemCancel", "比赛已取消"),
                        ("bit_WaitSignUpCheck", "等待报名审核"), ("bit_SystemRejected", "报名未通过"),
                        ("bit_MatchStarted", "比赛已开始"), ("bit_SelfCancel", "已取消报名")]:
        add(_e(F, name, "anim", 300, 60, 2, label=label))
    add(_e(F, "btn_signup", "button", 100, 36, 4, label="报名"))
    add(_e(F, "btn_giveup", "button", 100, 36, 4, label="退赛"))
    add(_e(F, "word_waitmatchstart", "digits", 20, 22, 18, glyphs="比赛倒计时:天时分秒小报名费银两通宝"))
    add(_e(F, "digit_waitmatchstart", "digits", 14, 22, 10, glyphs="0123456789"))
    add(_e(F, "word_washturn", "digits", 20, 22, 6, glyphs="定局淘汰第轮"))
    add(_e(F, "word_resttable", "digits", 20, 22, 11, glyphs="还有桌游戏中前名晋级，"))
    add(_e(F, "MatchResultDlg", "picture", 280, 220))
    add(_e(F, "digit_MatchRank", "digits", 20, 30, 10, glyphs="0123456789"))
    add(_e(F, "char_第", "digits", 24, 30, 1, glyphs="第"))
    add(_e(F, "char_名", "digits", 24, 30, 1, glyphs="名"))

    # Replay player.
    add(_e(F, "Rep_bitBoard", "picture", 420, 40))  # four buttons, the bar and the open button fit
    add(_e(F, "Rep_Rrogressbar", "picture", 150, 10, 2))
    for name, label in [("Rep_btnPlay", "▶"), ("Rep_btnStop", "■"), ("Rep_btnPreStep", "◀"),
                        ("Rep_btnNextStep", "▶"), ("Rep_btnOpenFile", "开"), ("Rep_btnReset", "↺")]:
        add(_e(F, name, "button", 24, 24, 4, label=label))

    # Cards.
    for w, h in CARD_SIZES:
        add(_e(C, "牌正面%dx%d" % (w, h), "face", w, h, 54))
        add(_e(C, "牌背面%dx%d" % (w, h), "back", w, h, 1))
    add(_e(C, "牌角", "corner", 16, 20, 54))

    # Table view.
    for name, w, h, frames in [("slogan", 160, 40, 1),
                               ("游戏信息框", 160, 40, 1),
                               ("结算框_玩家_抓分_总分", 400, 300, 1),
                               ("游戏结果_玩家_抓分_积分", 500, 320, 1), ("签", 24, 24, 1), ("下局基础银", 90, 20, 1),
                               ("下局基础分", 90, 20, 1), ("str_基础分", 60, 20, 1),
                               ("select_top", 200, 50, 1), ("select_mid", 200, 10, 1),
                               ("select_bottom", 200, 30, 1), ("等待玩家准备", 280, 28, 4),
("不出", 60, 30, 1), ("复选框", 16, 16, 4),
                               ("bit_gamesetboard", 250, 210, 1)]:
        add(_e(C, name, "picture", w, h, frames))
    # [h35boxes] The match box holds a title and three lines of text down to y 92.
    add(_e(C, "比赛信息框", "picture", 260, 100, 1))
    # [h33table] The table view's pattern lies over the felt in the middle: faint and mostly clear.
    add(_e(C, "bit_BkgPattern", "pattern", 256, 256, 1))
    for name, w, h, frames, label in [("过牌提示", 160, 40, 4, "没有大过上家的牌"),
                                      ("waitsolo", 200, 50, 4, "等待其他玩家"),
                                      ("animation_AutoPlay", 40, 20, 4, "托管"),
                                      ("animation_Offline", 40, 20, 4, "掉线"),
                                      ("animation_Ready", 60, 30, 2, "准备")]:
        add(_e(C, name, "anim", w, h, frames, label=label))
    add(_e(C, "光", "halo", 140, 60, 4))
    add(_e(C, "chat", "bubble", 180, 90, 5))
    add(_e(C, "名次", "digits", 40, 40, 4, glyphs=["第1", "第2", "第3", "第4"]))
    add(_e(C, "结果框名次", "digits", 30, 30, 4, glyphs="1234"))
    for name, label, w in [("btn_StartGame", "开始", 100), ("btnThrow", "出牌", 72),
                           ("btnPass", "不出", 72), ("btnRemaind", "提示", 72),
                           ("btn_Sort1", "单张", 48), ("btn_Sort2", "对子", 48),
                           ("btn_Sort3", "三张", 48), ("btn_5TK", "510K", 48),
                           ("btn_SortBomb", "炸弹", 48), ("btn_SortBig", "大小", 48),
                           ("btn_SortSmall", "小大", 48), ("btn_SortType", "张数", 48),
                           ("btn_AutoPlay", "托管", 60), ("btn_CancelAutoPlay", "取消托管", 72),
                           ("btn_AskCardView", "看牌", 60), ("理牌", "理牌", 48), ("恢复", "恢复", 48),
                           ("语音", "语音", 48), ("btn_CheckResult", "成绩", 60),
                           ("btn_ExChange", "兑换", 60), ("btn_Award", "领奖", 60),
                           ("结果框继续游戏", "继续游戏", 100), ("结果框确定", "确定", 80),
                           ("结果框关闭按钮", "×", 20), ("X", "×", 20), ("bt_x", "×", 20)]:
        add(_e(C, name, "button", w, 20 if w <= 20 else 30, 4, label=label))
    for name in ["bt_24", "bt_33", "bt_35", "bt_36", "bt_37", "bt_38", "bt_39", "bt_44", "bt_45",
                 "bt_46", "bt_47", "bt_48", "bt_55", "bt_56", "bt_57", "bt_66"]:
        add(_e(C, name, "button", 120, 40, 4, label="%s+%s" % (name[3], name[4])))
    for name, w, h, glyphs in [("digiti_Clock", 14, 20, "0123456789"),
                               ("digit_Pen", 12, 18, "0123456789+-"),
                               ("digit_Pen2", 12, 18, "0123456789"),
                               ("分数", 16, 22, "0123456789"), ("分", 20, 22, "分"), ("str_分", 16, 18, "分"),
                               ("digitScore", 16, 24, "0123456789"), ("digitPlus", 16, 24, "+"),
                               ("digit_basescore", 12, 18, "0123456789"),
                               ("digit_restcard", 12, 18, "0123456789"),
                               ("ScoreDigit", 12, 18, "0123456789"), ("ScoreUnite", 16, 18, "分"),
                               ("ScoreDigitMatch", 12, 18, "0123456789"),
                               ("ScoreUniteMatch", 16, 18, "分")]:
        add(_e(C, name, "digits", w, h, len(glyphs), glyphs=glyphs))
    add(_e(C, "语音框_1", "picture", 200, 53))
    add(_e(C, "语音框_2", "picture", 200, 10))
    add(_e(C, "语音框_3", "picture", 200, 19))
    add(_e(C, "炸弹图标", "picture", 50, 30))
    add(_e(C, "word_zhang", "digits", 14, 18, 1, glyphs="张"))

    # Sounds (sox) and the music.
    sounds = [("SndTouchButton", "tick"), ("SndHitButton", "click"), ("SndSelectBlock", "tick"),
              ("SndHi", "chime"), ("SndAhoo", "chime"), ("SndFa", "sweep"),
              ("Snd_msg", "chime"), ("snd_msg", "blip"), ("Snd_Bomb4", "boom"),
              ("Snd_DealCard", "swish"), ("Snd_GameStart", "fanfare"), ("Snd_GameWin", "fanfare"),
              ("Snd_HitCard", "click"), ("Snd_Pass", "blip"), ("Snd_Start", "chime"),
              ("Snd_Throw", "swish"), ("Snd_WinScore", "sweep"), ("snd_ArrageTable", "swish"),
              ("snd_dang", "chime"), ("snd_sort", "swish")]
    for name, style in sounds:
        add(_e(C, name, "sound", style=style))
    add(_e(K, "snd_score.mp3", "mp3"))
    add(_e(C, "default", "music"))

    # Voices.
    for name in voice_names():
        add(_e(P, "woman_%s.ogg" % name, "voice", voice="f", text=spoken_text(name)))
        add(_e(P, "man_%s.ogg" % name, "voice", voice="m", text=spoken_text(name)))

    # Sign-in panel.
    add(_e(K, "Sign_卷轴", "picture", 600, 300))
    add(_e(K, "Sign_底框", "picture", 94, 110, 2))
    add(_e(K, "Sign_积分", "picture", 60, 20, 2))
    add(_e(K, "Sign_天", "digits", 58, 22, 5, glyphs=["第一天", "第二天", "第三天", "第四天", "第五天"]))
    add(_e(K, "Sign_领取", "button", 70, 28, 4, label="领取"))
    add(_e(K, "Sign_关闭", "button", 24, 24, 4, label="×"))
    add(_e(K, "Sign_签到按钮", "button", 60, 30, 4, label="签到"))
    add(_e(K, "Sign_数字_2", "digits", 10, 14, 10, glyphs="0123456789"))
    add(_e(K, "Sign_数字_3", "digits", 12, 16, 10, glyphs="0123456789"))
    add(_e(K, "已领取", "picture", 62, 24))

    # Chat box.
    add(_e(T, "表情索引.text", "text"))
    add(_e(T, "qz系统通知", "picture", 48, 16))
    add(_e(T, "qz蓝钻", "anim", 16, 16, 2))
    add(_e(T, "zvf向前翻页", "button", 40, 18, 4, label="上页"))
    add(_e(T, "zvf向后翻页", "button", 40, 18, 4, label="下页"))

    # Emoticons: animated pictures and grid cells.
    for i, code in enumerate(EMOTICONS):
        add(_e("zvface_pippolin.zvr", "zvf" + code, "emoticon", 48, 48, 2, index=i))
        add(_e("zvfaces_pippolin.zvr", "zvfs" + code, "emoticon", 28, 28, 1, index=i))

    # Exchange activity.
    add(_e(X, "btn_ExchAct", "button", 60, 30, 4, label="兑换"))
    for i in (1, 2, 3):
        add(_e(X, "aniGetTickets%02d" % i, "anim", 160, 80, 3, label="兑换券"))
    add(_e(X, "digit_ticket", "digits", 16, 24, 10, glyphs="0123456789"))
    # h35exchange: the prize-exchange panel's close button (its frame bitmaps are loose files).
    add(_e(X, "ExchAct_Close", "button", 34, 23, 4, label="×"))
    return out


# Loose files beside the packages, relative to the data folder.
LOOSE = (
    ["skins/skin.ini", "skins/commdlg.bmp", "skins/skin1/skin.ini"]
    + ["skins/skin1/ExchAct_%s.bmp" % s for s in ("Top", "Bottom", "Left", "Right")]
    + ["Share/Image/Character/%d/%s" % (i, f[0]) for i in CHARACTER_IDS for f in CHARACTER_FILES]
    + ["share/Image/common/replayico.ico"]
)
