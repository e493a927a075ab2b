// Chinese texts of the sign-in dialog and the e-mail code form.
export const zh = {
  login: {
    title: '登录后开始记录',
    google: '使用 Google 继续',
    email: '使用邮箱继续',
    agreePrefix: '继续即表示你同意我们的',
    terms: '服务条款',
    agreeMiddle: '并知悉我们的',
    privacy: '隐私政策',
    back: '返回',
    emailTitle: '欢迎！使用邮箱注册或登录',
    emailNote: '新用户验证后将自动注册',
    emailPlaceholder: '邮箱地址',
    codePlaceholder: '请输入验证码',
    send: '发送',
    seconds: '{{s}}秒',
    signIn: '登录',
    or: '或',
  },
};
